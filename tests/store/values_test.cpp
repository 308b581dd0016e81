// Values on their way through the layer: texts cut to their column's width,
// quotes and backslashes, exact lookups, repeated parameters, dates.
#include <gtest/gtest.h>

#include <QDateTime>
#include <iterator>

#include "store/dates.h"
#include "store/error.h"
#include "store/table.h"
#include "store_test_helpers.h"
#include "support/scratch_databases.h"

namespace zelvar::test {
namespace {

using store::Assignments;
using store::Query;
using store::Table;

// Each test runs once for every engine of testEngines(), through ZELVAR_INSTANTIATE_FOR_ENGINES at
// the end of this file.
class ValuesTest : public EngineTest {};

// One cut case. The widths come from the CREATE TABLE of the test below: Nome 5, Historico 8,
// Livre 40 characters.
struct WidthCase {
    const char* name;
    const char* column;
    const char* text;      // UTF-8
    const char* expected;  // UTF-8
};

// Byte-counted cuts would give "Saíd", "Usuário" + half a character, or
// refuse the row on a strict server.
constexpr WidthCase kWidthCases[] = {
    {"accent before the cut", "Nome", "Saída do caixa", "Saída"},
    {"accent at the end of the width", "Historico", "Usuários ativos", "Usuários"},
    {"shorter in characters than the width, longer in bytes", "Nome", "Ação", "Ação"},
    {"exactly the width in characters", "Nome", "Ações", "Ações"},
    {"plain text cut", "Nome", "Balcao", "Balca"},
    {"wide column keeps everything", "Livre", "Saída, Usuários, Ação", "Saída, Usuários, Ação"},
};

// The test checks fit on its own, then the same cut on the insert path and on the update path, so
// that both writes apply it. Example: "Saída do caixa" into Nome gives "Saída", which is 5
// characters but 6 UTF-8 bytes.
TEST_P(ValuesTest, TextIsCutToTheColumnWidthInCharacters) {
    store::Connection& db = scratch().paf();
    run(db, QStringLiteral("CREATE TABLE Textos (ID INTEGER PRIMARY KEY, Nome VARCHAR(5), Historico VARCHAR(8), "
                           "Livre VARCHAR(40))"));
    Table table(db, QStringLiteral("Textos"));
    int id = 0;
    for (const WidthCase& c : kWidthCases) {
        SCOPED_TRACE(c.name);
        const QString column = QString::fromLatin1(c.column);
        const QString text = QString::fromUtf8(c.text);
        const QString expected = QString::fromUtf8(c.expected);
        EXPECT_EQ(table.fit(column, text).toString(), expected);

        // Each case takes two fresh IDs, one for the insert check and one for the update check, so
        // a case never reads back another case's row.
        const int inserted = ++id;
        table.insert({{QStringLiteral("ID"), inserted}, {column, text}});
        EXPECT_EQ(valueOf(db, QStringLiteral("Textos"), column, inserted).toString(), expected);

        const int updated = ++id;
        // The row is first written with a short placeholder, so that the update, not the insert,
        // has to do the cut. update returns the number of rows it changed, which here is 1.
        table.insert({{QStringLiteral("ID"), updated}, {column, QStringLiteral("-")}});
        EXPECT_EQ(table.update({{column, text}}, {{QStringLiteral("ID"), updated}}), 1);
        EXPECT_EQ(valueOf(db, QStringLiteral("Textos"), column, updated).toString(), expected);
    }
}

// Values that break statements built by concatenation.
constexpr const char* kAwkwardTexts[] = {
    "D'Ávila",
    "Loja \"Centro\"",
    "C:\\Zelvar\\dados",
    "termina em \\",
    "\\'; DELETE FROM Citacoes; --",
    "'\"\\",
    ":Texto ? %",
};

// Every text is inserted before any lookup, so each locate must pick its own row out of the seven.
// The IDs follow the array order from 1.
TEST_P(ValuesTest, QuotesAndBackslashesRoundTripThroughBoundValues) {
    store::Connection& db = scratch().paf();
    run(db, QStringLiteral("CREATE TABLE Citacoes (ID INTEGER PRIMARY KEY, Texto VARCHAR(60))"));
    Table table(db, QStringLiteral("Citacoes"));
    int id = 0;
    for (const char* text : kAwkwardTexts)
        table.insert({{QStringLiteral("ID"), ++id}, {QStringLiteral("Texto"), QString::fromUtf8(text)}});

    id = 0;
    for (const char* raw : kAwkwardTexts) {
        ++id;
        const QString text = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        // The awkward text is passed as the looked-for value. The ID of the row found must match
        // the text's position in the array.
        const auto found = table.locate(QStringLiteral("Texto"), text);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->integer(QStringLiteral("ID")), id);
        EXPECT_EQ(found->text(QStringLiteral("Texto")), text);

        const QString changed = text + QStringLiteral(" (2)");
        // The old text is the row filter this time. Afterwards, exactly that one row holds the
        // changed text.
        EXPECT_EQ(table.update({{QStringLiteral("Texto"), changed}}, {{QStringLiteral("Texto"), text}}), 1);
        EXPECT_EQ(integers(db, QStringLiteral("SELECT ID FROM Citacoes WHERE Texto = :Texto"),
                           {{QStringLiteral("Texto"), changed}}),
                  QList<qint64>{id});
    }
    // The row count still equals the array size, so none of the texts ran as part of a statement.
    EXPECT_EQ(integers(db, QStringLiteral("SELECT COUNT(*) FROM Citacoes")),
              QList<qint64>{static_cast<qint64>(std::size(kAwkwardTexts))});
}

// An expectedId of 0 marks a value that is never inserted, so locate must find nothing for it.
struct LocateCase {
    const char* name;
    const char* value;  // UTF-8
    int expectedId;     // 0: no row
};

// Rows 1 to 5 are inserted. The other five are near misses that a comparison ignoring case,
// accents or trailing blanks, or matching prefixes, would match.
constexpr LocateCase kLocateCases[] = {
    {"lower case", "abc", 1},
    {"upper case", "ABC", 2},
    {"trailing blank", "abc ", 3},
    {"accented", "Ação", 4},
    {"unaccented", "Acao", 5},
    {"other letter case of an accented text", "ação", 0},
    {"other letter case of a plain text", "aBc", 0},
    {"leading blank", " abc", 0},
    {"prefix", "ab", 0},
    {"two trailing blanks", "abc  ", 0},
};

TEST_P(ValuesTest, LocateFindsOnlyTheExactValue) {
    store::Connection& db = scratch().balcao();
    run(db, QStringLiteral("CREATE TABLE Codigos (ID INTEGER PRIMARY KEY, Codigo VARCHAR(10))"));
    Table table(db, QStringLiteral("Codigos"));
    for (const LocateCase& c : kLocateCases) {
        // Only cases with a nonzero ID become rows.
        if (c.expectedId != 0)
            table.insert({{QStringLiteral("ID"), c.expectedId}, {QStringLiteral("Codigo"), QString::fromUtf8(c.value)}});
    }

    for (const LocateCase& c : kLocateCases) {
        SCOPED_TRACE(c.name);
        const auto found = table.locate(QStringLiteral("Codigo"), QString::fromUtf8(c.value));
        // A missing row maps to 0, so "not found" compares equal to the expectedId of the near
        // misses.
        EXPECT_EQ(found ? found->integer(QStringLiteral("ID")) : 0, c.expectedId);
    }

    // Writes find their rows by the same exact comparison.
    EXPECT_EQ(table.update({{QStringLiteral("Codigo"), QStringLiteral("x")}}, {{QStringLiteral("Codigo"), QStringLiteral("abc")}}), 1);
    // "ACAO" differs from the stored "Ação" in both letter case and accents, so remove deletes
    // nothing.
    EXPECT_EQ(table.remove({{QStringLiteral("Codigo"), QStringLiteral("ACAO")}}), 0);
    // Only row 1 ("abc") was changed. "ABC" and "abc " keep their values.
    EXPECT_EQ(integers(db, QStringLiteral("SELECT ID FROM Codigos WHERE Codigo = 'x'")), QList<qint64>{1});
}

// Codigo is VARCHAR(5) here. If locate cut its value the way writes do, "Saída do caixa" would
// become "Saída" and match row 1.
TEST_P(ValuesTest, LocateDoesNotCutTheValueItLooksFor) {
    store::Connection& db = scratch().balcao();
    run(db, QStringLiteral("CREATE TABLE Codigos (ID INTEGER PRIMARY KEY, Codigo VARCHAR(5))"));
    Table table(db, QStringLiteral("Codigos"));
    table.insert({{QStringLiteral("ID"), 1}, {QStringLiteral("Codigo"), QStringLiteral("Saída")}});

    const QString longer = QStringLiteral("Saída do caixa");
    EXPECT_FALSE(table.locate(QStringLiteral("Codigo"), longer).has_value());
    EXPECT_EQ(table.update({{QStringLiteral("Codigo"), QStringLiteral("x")}}, {{QStringLiteral("Codigo"), longer}}), 0);
    EXPECT_EQ(table.remove({{QStringLiteral("Codigo"), longer}}), 0);
    // Row 1 survives the update and the remove that used the longer value.
    EXPECT_EQ(integers(db, QStringLiteral("SELECT COUNT(*) FROM Codigos WHERE Codigo = :C"), {{QStringLiteral("C"), QStringLiteral("Saída")}}),
              QList<qint64>{1});
}

struct RepeatedParameterCase {
    const char* letter;
    QList<qint64> expectedIds;
};

TEST_P(ValuesTest, ANamedParameterUsedTwiceTakesOneValue) {
    store::Connection& db = scratch().paf2();
    run(db, QStringLiteral("CREATE TABLE Pares (ID INTEGER PRIMARY KEY, Primeiro VARCHAR(10), Segundo VARCHAR(10))"));
    Table table(db, QStringLiteral("Pares"));
    // These become IDs 1 to 5. The "x:y" row is there only to be excluded by the quoted literal in
    // the query.
    const QList<std::pair<const char*, const char*>> rows{{"a", "b"}, {"b", "a"}, {"b", "c"}, {"c", "c"}, {"x:y", "a"}};
    int id = 0;
    for (const auto& [first, second] : rows) {
        table.insert({{QStringLiteral("ID"), ++id},
                      {QStringLiteral("Primeiro"), QString::fromLatin1(first)},
                      {QStringLiteral("Segundo"), QString::fromLatin1(second)}});
    }

    // Different letter cases of one name; a colon inside quotes is no parameter.
    Query query(db, QStringLiteral("SELECT ID FROM Pares WHERE (Primeiro = :Letra OR Segundo = :LETRA) "
                                   "AND Primeiro <> 'x:y' ORDER BY ID"));
    // :Letra and :LETRA fold into a single lower-case name, and the 'x:y' inside quotes adds none.
    EXPECT_EQ(query.parameterNames(), QStringList{QStringLiteral("letra")});

    // Trace for "b": Primeiro matches rows 2 and 3, and Segundo matches row 1, giving {1, 2, 3}.
    // For "z", nothing matches, giving an empty list.
    const RepeatedParameterCase cases[] = {{"a", {1, 2}}, {"b", {1, 2, 3}}, {"c", {3, 4}}, {"z", {}}};
    for (const RepeatedParameterCase& c : cases) {
        SCOPED_TRACE(c.letter);
        // The same query is rebound and run again for each case. The name given with a colon and
        // in lower case still binds the one parameter.
        query.bind(QStringLiteral(":letra"), QString::fromLatin1(c.letter)).exec();
        QList<qint64> ids;
        while (query.next())
            ids.append(query.integer(QStringLiteral("ID")));
        EXPECT_EQ(ids, c.expectedIds);
    }

    // exec without a value must throw a DbError of kind Data whose message names the parameter in
    // lower case.
    Query unbound(db, QStringLiteral("SELECT ID FROM Pares WHERE Primeiro = :Letra"));
    try {
        unbound.exec();
        ADD_FAILURE() << "a parameter without value ran";
    } catch (const store::DbError& e) {
        EXPECT_EQ(e.kind(), store::ErrorKind::Data);
        EXPECT_TRUE(e.message().contains(QStringLiteral("letra"))) << e.what();
    }
}

struct DateComparisonCase {
    const char* name;
    const char* condition;
    QVariant limit;
    QList<qint64> expectedIds;
};

TEST_P(ValuesTest, DatesBindAndCompareToTheSecond) {
    store::Connection& db = scratch().confeccao();
    const QDateTime stamp(QDate(2026, 12, 7), QTime(4, 35, 10));
    run(db, QStringLiteral("CREATE TABLE Marcas (ID INTEGER PRIMARY KEY, Quando DATETIME)"));
    {
        Table table(db, QStringLiteral("Marcas"));
        // These values become IDs 1 to 6 in this order: zero date, floor date, stamp, stamp plus
        // one second, null, stamp plus 700 ms.
        const QList<QVariant> values{QVariant(store::dates::zeroDate()), QVariant(store::dates::floorDate()),
                                     QVariant(stamp), QVariant(stamp.addSecs(1)), QVariant(),
                                     // Stored to the second: the fraction is dropped, not rounded.
                                     QVariant(stamp.addMSecs(700))};
        int id = 0;
        for (const QVariant& value : values)
            table.insert({{QStringLiteral("ID"), ++id}, {QStringLiteral("Quando"), value}});
    }

    // The floor date, a QDate, reads back as midnight. Row 6 reads back as the bare stamp.
    const std::pair<qint64, QDateTime> readBack[] = {
        {1, QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0))},
        {2, QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0))},
        {3, stamp},
        {4, stamp.addSecs(1)},
        {5, QDateTime()},
        {6, stamp},
    };
    for (const auto& [id, expected] : readBack) {
        SCOPED_TRACE(id);
        EXPECT_EQ(store::asDateTime(valueOf(db, QStringLiteral("Marcas"), QStringLiteral("Quando"), id)), expected);
    }

    // "Equal to a stamp" finds rows 3 and 6 because row 6 lost its fraction. Null row 5 matches no
    // comparison at all. The floor date is also bound as a plain date.
    const DateComparisonCase comparisons[] = {
        {"later than a stamp", ">", stamp, {4}},
        {"equal to a stamp", "=", stamp, {3, 6}},
        {"later than one second before", ">", stamp.addSecs(-1), {3, 4, 6}},
        {"later than the zero date", ">", store::dates::zeroDate(), {2, 3, 4, 6}},
        {"equal to the zero date", "=", store::dates::zeroDate(), {1}},
        {"from the floor date as a date", ">=", store::dates::floorDate(), {2, 3, 4, 6}},
        {"before the floor date", "<", QDateTime(store::dates::floorDate(), QTime(0, 0, 0)), {1}},
    };
    for (const DateComparisonCase& c : comparisons) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(integers(db,
                           QStringLiteral("SELECT ID FROM Marcas WHERE Quando %1 :Limite ORDER BY ID")
                               .arg(QString::fromLatin1(c.condition)),
                           {{QStringLiteral("Limite"), c.limit}}),
                  c.expectedIds);
    }

    // The high-water mark: the latest stamp, or nothing on an empty selection.
    Query highest(db, QStringLiteral("SELECT MAX(Quando) DataMaxima FROM Marcas WHERE ID < :Limite"));
    // With a limit of 100, all six rows count, and the maximum is row 4's stamp plus one second.
    // The alias is asked for in two letter cases, so lookup of a column name must ignore case.
    highest.bind(QStringLiteral("Limite"), 100).exec();
    ASSERT_TRUE(highest.next());
    EXPECT_EQ(highest.dateTime(QStringLiteral("datamaxima")), stamp.addSecs(1));
    // A limit of 0 selects no rows. MAX still yields one row, and its value is NULL.
    highest.bind(QStringLiteral("Limite"), 0).exec();
    ASSERT_TRUE(highest.next());
    EXPECT_TRUE(highest.isNull(QStringLiteral("DataMaxima")));
}

// Each row read through a prepared statement (bound values) and through a
// plain one, with null rows between the dates: the client library of Debian
// 12's release reported a zero length for every date it fetched, and the
// driver then read each date as invalid.
TEST_P(ValuesTest, DatesReadBackThroughPreparedAndPlainStatements) {
    store::Connection& db = scratch().paf();
    run(db, QStringLiteral("CREATE TABLE Datas (ID INTEGER PRIMARY KEY, Dia DATE, Quando DATETIME)"));
    const QDate day(2026, 11, 29);
    const QDateTime stamp(QDate(2025, 3, 7), QTime(21, 4, 53));
    // Null rows sit between the dated rows, so every date is read right after a row of nulls.
    const QList<std::pair<QVariant, QVariant>> rows{{QVariant(), QVariant()},
                                                    {day, stamp},
                                                    {QVariant(), QVariant()},
                                                    {day.addDays(-400), stamp.addSecs(-86399)}};
    {
        Table table(db, QStringLiteral("Datas"));
        int id = 0;
        for (const auto& [dia, quando] : rows)
            table.insert({{QStringLiteral("ID"), ++id},
                          {QStringLiteral("Dia"), dia},
                          {QStringLiteral("Quando"), quando}});
    }
    // A DATE value is expected back as a midnight datetime, and a null as an invalid QDateTime.
    const auto expectedStamp = [](const QVariant& value) {
        if (value.isNull())
            return QDateTime();
        return value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0, 0))
                                                  : value.toDateTime();
    };
    for (const bool prepared : {true, false}) {
        SCOPED_TRACE(prepared ? "prepared" : "plain");
        // Only the prepared form carries a bound parameter, and ":Zero" keeps every row. Both
        // forms return the same rows in ID order.
        Query query(db, prepared
                            ? QStringLiteral("SELECT ID, Dia, Quando FROM Datas WHERE ID > :Zero ORDER BY ID")
                            : QStringLiteral("SELECT ID, Dia, Quando FROM Datas ORDER BY ID"));
        if (prepared)
            query.bind(QStringLiteral("Zero"), 0);
        query.exec();
        for (const auto& [dia, quando] : rows) {
            ASSERT_TRUE(query.next());
            SCOPED_TRACE(query.integer(QStringLiteral("ID")));
            EXPECT_EQ(query.dateTime(QStringLiteral("Dia")), expectedStamp(dia));
            EXPECT_EQ(query.dateTime(QStringLiteral("Quando")), expectedStamp(quando));
        }
        // There are exactly four rows, and no further row after them.
        EXPECT_FALSE(query.next());
    }
}

ZELVAR_INSTANTIATE_FOR_ENGINES(ValuesTest);

}  // namespace
}  // namespace zelvar::test
