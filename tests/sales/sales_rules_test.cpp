/*
 * Database-free tests of the sales step's rules: how a receipt's discount or surcharge is spread
 * over an item's unit price, how the six-digit Numeracao key counts on, how a pre-sale number is
 * read from a document, the key forms an order is addressed by, and which quotes movement texts
 * lose. The price cases run as a parameterized suite named after each case; the other tests loop
 * over small tables and tag each failure with its input.
 */
#include <gtest/gtest.h>

#include "sales/back_office_lookups.h"
#include "sales/key_counter.h"
#include "sales/order_cleanup.h"
#include "sales/stock_movements.h"
#include "store/error.h"
#include "sync/sonumero.h"

namespace zelvar::sales {
namespace {

// One itemPrice input: the receipt's Valor_Final, TotalCalculado and TotalFaturado, the item's
// quantity and unit price, and the price expected.
struct PriceCase {
    const char* name;
    double finalValue, calculated, billed, quantity, unit;
    double expected;
};

// Example: final 90 over items 100 gives a ratio of -10/100, so 50 becomes 45. Final 110 gives
// +0.1, so 30 becomes 33. A final value of 0 scales by billed/items, 80/100, so 50 becomes 40. An
// items total of 0 keeps the unit price, and quantity 0 still takes the spread.
const PriceCase priceCases[] = {
    {"DiscountSpreadOverTwoEqualItems", 90, 100, 90, 1, 50, 45},
    {"SurchargeSpreadInProportion", 110, 100, 110, 2, 30, 33},
    {"NoDiscountKeepsTheUnitPrice", 100, 100, 100, 1, 50, 50},
    {"FinalValueZeroScalesByWhatWasPaid", 0, 100, 80, 1, 50, 40},
    {"FinalValueZeroAndNothingPaidKeepsTheUnitPrice", 0, 100, 0, 1, 50, 50},
    {"NoItemsTotalKeepsTheUnitPrice", 90, 0, 90, 1, 50, 50},
    {"QuantityZeroTakesTheSpreadUnitPrice", 90, 100, 90, 0, 50, 45},
    {"QuantityZeroWithFinalValueZeroScalesTheUnitPrice", 0, 100, 80, 0, 50, 40},
};

class ItemPrice : public ::testing::TestWithParam<PriceCase> {};

TEST_P(ItemPrice, SpreadsTheReceiptDiscountOrSurcharge) {
    const PriceCase& c = GetParam();
    Receipt receipt;
    receipt.Valor_Final = c.finalValue;
    receipt.TotalCalculado = c.calculated;
    // Derived as the final value minus the items' total, or 0 when there is no items total, so
    // each case needs only the three totals.
    receipt.DescontoAcrescimo = c.calculated == 0 ? 0 : c.finalValue - c.calculated;
    receipt.TotalFaturado = c.billed;
    SaleItem item;
    item.Quantidade = c.quantity;
    item.Valor_Unitario = c.unit;
    EXPECT_DOUBLE_EQ(itemPrice(receipt, item), c.expected);
}

// The name generator turns each case's name field into the test's name, so a failure reads for
// example Cases/ItemPrice.SurchargeSpreadInProportion.
INSTANTIATE_TEST_SUITE_P(Cases, ItemPrice, ::testing::ValuesIn(priceCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// 10 + 10 × 70/30 is 33.333…, which has no exact cent form, so this passes only if itemPrice
// returns the spread price unrounded.
TEST(ItemPrice, IsNotRoundedToCents) {
    Receipt receipt;
    receipt.Valor_Final = 100;
    receipt.TotalCalculado = 30;
    receipt.DescontoAcrescimo = 70;
    SaleItem item;
    item.Quantidade = 1;
    item.Valor_Unitario = 10;
    EXPECT_DOUBLE_EQ(itemPrice(receipt, item), 10 + 10 * (70.0 / 30.0));
}

struct KeyCase {
    const char* name;
    QVariant stored;
    const char* expected;
};

// The result keeps the stored text's width: "000999" carries into "001000", "41" stays two digits
// as "42", and a null stored key starts at "000001".
TEST(NextKey, CountsOnFromTheStoredKeyKeepingItsWidth) {
    const KeyCase cases[] = {
        {"null", QVariant(), "000001"},
        {"six digits", QStringLiteral("000041"), "000042"},
        {"short key", QStringLiteral("41"), "42"},
        {"carry", QStringLiteral("000999"), "001000"},
        {"last key", QStringLiteral("999998"), "999999"},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(nextKey(c.stored), QString::fromLatin1(c.expected)) << c.name;
}

// "999999" is refused because its successor would need a seventh digit; the rest are not plain
// digit strings. Each must throw a DbError of kind Data whose message names Numeracao; a return
// without a throw counts as a failure.
TEST(NextKey, RefusesKeysPastSixDigitsAndKeysThatAreNotNumbers) {
    const QVariant bad[] = {QStringLiteral("999999"), QStringLiteral("9999999"), QStringLiteral("12A"),
                            QStringLiteral(""),       QStringLiteral("-5"),      QStringLiteral(" 41")};
    for (const QVariant& stored : bad) {
        try {
            nextKey(stored);
            ADD_FAILURE() << "accepted " << stored.toString().toStdString();
        } catch (const store::DbError& e) {
            EXPECT_EQ(e.kind(), store::ErrorKind::Data);
            EXPECT_TRUE(e.message().contains(QStringLiteral("Numeracao"))) << e.message().toStdString();
        }
    }
}

// Only the digits are kept, so "PV-43" and "4/3" both give 43 and text without digits gives 0. A
// comma, or a twenty-digit number, gives no value at all.
TEST(PreSaleNumber, ReadsTheDigitsOfTheDocumentAsThePreSalesExportDoes) {
    using sync::preSaleNumber;
    EXPECT_EQ(preSaleNumber(QStringLiteral("PV-43")), 43);
    EXPECT_EQ(preSaleNumber(QStringLiteral("0043")), 43);
    EXPECT_EQ(preSaleNumber(QStringLiteral("4/3")), 43);
    EXPECT_EQ(preSaleNumber(QStringLiteral("PV")), 0);
    EXPECT_EQ(preSaleNumber(QString()), 0);
    EXPECT_EQ(preSaleNumber(QStringLiteral("4,3")), std::nullopt);
    EXPECT_EQ(preSaleNumber(QStringLiteral("99999999999999999999")), std::nullopt);
}

// An all-digit key yields a plain form without leading zeros plus five- and six-digit zero-filled
// forms; a key with other characters is used unchanged in all three.
TEST(OrderKeyForms, PlainAndZeroFilledForms) {
    const OrderKeyForms digits = orderKeyForms(QStringLiteral("00043"));
    EXPECT_EQ(digits.plain, QStringLiteral("43"));
    EXPECT_EQ(digits.five, QStringLiteral("00043"));
    EXPECT_EQ(digits.six, QStringLiteral("000043"));
    const OrderKeyForms letters = orderKeyForms(QStringLiteral("A-12"));
    EXPECT_EQ(letters.plain, QStringLiteral("A-12"));
    EXPECT_EQ(letters.five, QStringLiteral("A-12"));
    EXPECT_EQ(letters.six, QStringLiteral("A-12"));
}

// The description loses double quotes, apostrophes and backquotes. The reference loses the first
// two but keeps the backquote.
TEST(MovementTexts, QuotesAndBackquotesAreRemoved) {
    EXPECT_EQ(movementDescription(QStringLiteral("Camisa \"Polo\" d'água `azul`")),
              QStringLiteral("Camisa Polo dágua azul"));
    EXPECT_EQ(movementReference(QStringLiteral("R'1\"A`")), QStringLiteral("R1A`"));
}

}  // namespace
}  // namespace zelvar::sales
