// The product derivations and the stock throttle, without a database.
#include "export/product_values.h"

#include <gtest/gtest.h>

#include <cstring>

#include "export/stock_throttle.h"

namespace zelvar::exporting {
namespace {

struct TextCase {
    const char* name;
    const char* input;
    const char* expected;
};

// Each case checks one rule. Every double quote, single quote and backslash is removed, but only
// the first backquote goes, so "`a` `b`" becomes "a` `b`". An empty text stays empty.
TEST(ProductValues, CleanDescriptionDropsQuotesBackslashesAndTheFirstBackquote) {
    const TextCase cases[] = {
        {"plain", "Camiseta gola V", "Camiseta gola V"},
        {"double quotes", "Saia \"midi\"", "Saia midi"},
        {"single quotes", "D'Ávila", "DÁvila"},
        {"backslashes", "A\\B\\\\C", "ABC"},
        {"first backquote only", "`a` `b`", "a` `b`"},
        {"everything", "\"x\" 'y' \\ `z`", "x y  z`"},
        {"empty", "", ""},
    };
    // SCOPED_TRACE adds the case's name to any failure, so a broken row names itself rather than
    // just a loop index.
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The literals are UTF-8 source text, so fromUtf8 keeps the accented letters of "D'Ávila"
        // whole before they reach cleanDescription.
        EXPECT_EQ(cleanDescription(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected));
    }
}

struct ScaleCase {
    const char* name;
    const char* code;
    std::optional<qint64> expected;
};

// scaleCode keeps the digits of a code of at most six characters. "AB12" gives 12, "1.2-3" loses
// its punctuation and gives 123, and "000045" gives 45. A seven-character code, a code without
// digits or a comma between digits gives no value. Accented letters count toward the length, so
// "ÁÉÍÓÚ12" (seven characters) gives none.
TEST(ProductValues, ScaleCodeIsTheDigitsOfAShortCode) {
    const ScaleCase cases[] = {
        {"letters and digits", "AB12", 12},
        {"letters only", "ABC", std::nullopt},
        {"seven characters", "1234567", std::nullopt},
        {"six characters", "123456", 123456},
        {"leading zeros", "000045", 45},
        {"digits broken by a comma", "1,2", std::nullopt},
        {"trailing comma", "12,", std::nullopt},
        {"punctuation dropped", "1.2-3", 123},
        {"accented letters count as characters", "ÁÉÍÓÚ12", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is between optionals, so an empty result must meet nullopt and a present
        // one must meet the exact number.
        EXPECT_EQ(scaleCode(QString::fromUtf8(c.code)), c.expected);
    }
}

struct PriceCase {
    const char* name;
    const char* promocao;
    std::int32_t installation;
    double expected;
};

// Only an upper-case "T" selects the promotional price, and installation 203 overrides even that.
// "t", "F" and an empty flag all fall back to the table price, whatever the installation.
TEST(ProductValues, SalePriceIsThePromotionalPriceOnlyOnPromotionOutside203) {
    const PriceCase cases[] = {
        {"no promotion", "F", 0, 10.0},
        {"promotion", "T", 0, 8.0},
        {"promotion in 203", "T", 203, 10.0},
        {"lower-case t is no promotion", "t", 0, 10.0},
        {"empty", "", 521, 10.0},
    };
    for (const PriceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The table price 10.0 and promotional price 8.0 are fixed and distinct, so each expected
        // value shows which of the two was chosen.
        EXPECT_DOUBLE_EQ(salePrice(QString::fromLatin1(c.promocao), 10.0, 8.0, c.installation), c.expected);
    }
}

struct SubstitutionCase {
    const char* name;
    const char* st;
    double rate;
    const char* expected;
};

// "FF" appears only when ST is exactly "060" or "500". Otherwise a rate of 0 gives "NN" and any
// other rate gives its own numeric text. "0601" and "060 " (with a trailing blank) are not exact
// matches, so they show their rates, 18 and 7.
TEST(ProductValues, SubstitutionCodeIsFfNnOrTheRate) {
    const SubstitutionCase cases[] = {
        {"060", "060", 18, "FF"},           {"500", "500", 0, "FF"},
        {"0601", "0601", 18, "18"},         {"rate 0", "000", 0, "NN"},
        {"rate 17.5", "020", 17.5, "17.5"}, {"060 with blank", "060 ", 7, "7"},
    };
    for (const SubstitutionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(substitutionCode(QString::fromLatin1(c.st), c.rate), QString::fromLatin1(c.expected));
    }
}

TEST(ProductValues, StateRatePicksOneOfFourRates) {
    // The four rates answer choices 1 to 4: choice 1 gives 18 and choice 4 gives 25. The choices
    // 0, 5 and -1 fall outside that range and give 0.
    const StateRates rates{{18, 12, 7, 25}};
    EXPECT_DOUBLE_EQ(rates.rate(1), 18);
    EXPECT_DOUBLE_EQ(rates.rate(4), 25);
    for (qint64 outside : {0, 5, -1})
        EXPECT_DOUBLE_EQ(rates.rate(outside), 0) << outside;
}

TEST(ProductValues, UnitIsTheFirstRowWhoseNameOrDescriptionMatchesExactly) {
    // Rows are searched in the order they were added, and a row matches on either its name or its
    // description. Id 2 was never added; it is what a lookup returns when nothing matches exactly.
    // The row with an empty name and description (id 5) still does not match an empty text.
    UnitTable units;
    units.add(1, QStringLiteral("UN"), QStringLiteral("Unidade"));
    units.add(3, QStringLiteral("PC"), QStringLiteral("Peça"));
    units.add(4, QStringLiteral("Peça"), QStringLiteral("PC"));
    units.add(5, QString(), QString());
    EXPECT_EQ(units.idFor(QStringLiteral("UN")), 1);
    EXPECT_EQ(units.idFor(QStringLiteral("Unidade")), 1);
    // "Peça" is row 3's description and row 4's name; the earlier row wins.
    EXPECT_EQ(units.idFor(QStringLiteral("Peça")), 3);
    EXPECT_EQ(units.idFor(QStringLiteral("PC")), 3);
    // Matching is exact, so a change of case or a trailing blank finds no row.
    EXPECT_EQ(units.idFor(QStringLiteral("un")), 2);
    EXPECT_EQ(units.idFor(QStringLiteral("UN ")), 2);
    EXPECT_EQ(units.idFor(QString()), 2);
}

TEST(ProductValues, NumericTextHas15SignificantDigitsAndAPoint) {
    // numericText writes at most 15 significant digits with a point as the decimal separator. A
    // whole number gets no decimal part, and 0.1 + 0.2 prints as "0.3".
    EXPECT_EQ(numericText(7), QStringLiteral("7"));
    EXPECT_EQ(numericText(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(numericText(0.35), QStringLiteral("0.35"));
    EXPECT_EQ(numericText(-2.5), QStringLiteral("-2.5"));
    EXPECT_EQ(numericText(0.1 + 0.2), QStringLiteral("0.3"));
    // asStatementNumber goes through the same 15-digit text, so 10 × 17.3 / 100 comes back as the
    // number 1.73.
    EXPECT_DOUBLE_EQ(asStatementNumber(10 * 17.3 / 100), 1.73);
}

// The number a statement's text would send, to the last bit, for values whose
// 15th digit rounds, huge and tiny ones, and zeros of either sign.
TEST(ProductValues, AStatementNumberIsTheNumberOfItsText) {
    // The values cover a 15th digit that rounds, the largest double and the smallest subnormal,
    // very large and very small magnitudes, and both signed zeros.
    const double values[] = {0.1 + 0.2,
                             10 * 17.3 / 100,
                             -2.675,
                             1.0 / 3,
                             2.0 / 3,
                             123456789.123456789,
                             1e21,
                             1e22 / 3,
                             -4.35e-7,
                             5e-324,
                             1.7976931348623157e308,
                             999999999999999.5,
                             0.000123456789012345678,
                             -0.0,
                             0.0,
                             95453.25};
    for (const double value : values) {
        SCOPED_TRACE(value);
        // The expected value is numericText parsed back to a double, so asStatementNumber is held
        // to that round trip rather than to a fixed constant.
        const double expected = numericText(value).toDouble();
        const double got = asStatementNumber(value);
        // memcmp compares the bits, so -0.0 and 0.0 count as different here, though == would call
        // them equal.
        EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << got << " " << expected;
    }
}

// The call counter after a slow run: calls that wait, then the one that runs.
TEST(StockThrottle, AfterASlowRunOnlyTheCallThatPassesTheCounterRuns) {
    StockThrottle throttle;
    EXPECT_TRUE(throttle.admit());  // the first call always runs
    // A run of 25 seconds counts as slow, so the calls that follow are refused until the counter
    // lets one through.
    throttle.completed(25);
    int waited = 0;
    while (!throttle.admit())
        ++waited;
    EXPECT_EQ(waited, 20);  // calls 2 to 21; the 22nd runs
    // After this second slow run one more call waits than after the first, because here counting
    // starts from zero and no admitted call has been counted yet.
    throttle.completed(25);
    waited = 0;
    while (!throttle.admit())
        ++waited;
    EXPECT_EQ(waited, 21);  // counter back at 0: 21 calls wait, the 22nd runs
    // A run of 19 seconds is fast, so the next calls are admitted at once with no wait.
    throttle.completed(19);
    EXPECT_TRUE(throttle.admit());
    EXPECT_TRUE(throttle.admit());
}

TEST(StockThrottle, ARunOfExactly20SecondsCountsAsSlow) {
    // Twenty seconds is the boundary and counts as slow: the very next call is refused.
    StockThrottle throttle;
    ASSERT_TRUE(throttle.admit());
    throttle.completed(20);
    EXPECT_FALSE(throttle.admit());
}

}  // namespace
}  // namespace zelvar::exporting
