// SQL over Paradox tables: the SQLite module on a SQLite connection of the
// store layer, over copies of the engine-written samples. Expected figures are
// those the reader's own tests assert, or sums and counts taken through the
// reader from the same copy.
#include "store/paradox/sqlite_module.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <map>

#include "sample_copy.h"
#include "store/connection.h"
#include "store/error.h"
#include "store/paradox/create/table_writer.h"
#include "store/paradox/sql_decoding.h"
#include "store/paradox/sql_value.h"
#include "store/paradox/table.h"
#include "store/query.h"
#include "support/scratch_databases.h"

namespace zelvar::test {
namespace {

using store::DbError;
using store::paradox::createParadoxTable;
using store::paradox::Record;
using store::paradox::registerSqliteModule;
using store::paradox::Table;

// Each test gets a fresh copy of the samples and a SQLite scratch database; members are built in
// declaration order, so use_ can take the connection from scratch_, which is already built.
class ParadoxSql : public testing::Test {
protected:
    ParadoxSql() : scratch_(Engine::Sqlite), use_(scratch_.confeccao()) {}

    store::Connection& db() { return scratch_.confeccao(); }
    void attach(const QString& name, const QString& file) {
        createParadoxTable(db(), name, samples_.path(file));
    }
    // Records as our reader gives them, the figures the SQL results are held against.
    QList<Record> read(const QString& file) { return Table(samples_.path(file)).readAll(); }

    // Every row of a query, its values as the driver gives them.
    QList<QVariantList> rows(const QString& sql, const QVariantHash& values = {}) {
        store::Query query(db(), sql);
        // Every value of the hash is bound by its name.
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            query.bind(it.key(), it.value());
        query.exec();
        QList<QVariantList> result;
        while (query.next()) {
            QVariantList row;
            // Values are taken in column order from the driver's record of the current row.
            const QSqlRecord record = query.record().qtRecord();
            for (int i = 0; i < record.count(); ++i)
                row << record.value(i);
            result << row;
        }
        return result;
    }
    // Returns the one cell of a one-row, one-column result; anything else gives "<n rows>", so a
    // failed comparison shows how many rows came instead of an empty value.
    QVariant single(const QString& sql, const QVariantHash& values = {}) {
        const QList<QVariantList> all = rows(sql, values);
        if (all.size() != 1 || all.front().size() != 1)
            return QStringLiteral("<%1 rows>").arg(all.size());
        return all.front().front();
    }

    SampleCopy samples_;
    ScratchDatabases scratch_;
    store::ConnectionUse use_;
};

TEST_F(ParadoxSql, EveryRowOfEveryTable) {
    const struct {
        const char* name;
        const char* file;
        int records;
        int columns;
    } cases[] = {
        {"ORDERS", "db/ORDERS.DB", 224, 11},      {"CUSTOMER", "db/CUSTOMER.DB", 20, 10},
        {"AREACODES", "db/AREACODES.DB", 370, 3}, {"HERCULES", "db/HERCULES.DB", 20, 2},
        {"DECIMAL", "db/DECIMAL.DB", 9, 1},       {"GENERAL", "db/GENERAL.DB", 3, 3},
        {"bcd", "fields/bcd.db", 3, 3},           {"bytes", "fields/bytes.db", 1, 1},
        {"date4", "fields/date4.db", 3, 1},       {"date7", "fields/date7.db", 5, 2},
        {"logical", "fields/logical.db", 4, 1},   {"long", "fields/long.db", 3, 2},
        {"memo", "fields/memo.db", 2, 2},         {"fmemo", "fields/fmemo.db", 2, 2},
        {"time", "fields/time.db", 3, 1},         {"timestamp", "fields/timestamp.db", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        attach(QString::fromUtf8(c.name), QString::fromUtf8(c.file));
        const QList<QVariantList> all =
            rows(QStringLiteral("SELECT * FROM %1").arg(QString::fromUtf8(c.name)));
        // ASSERT, so that front() below is never taken on an empty result.
        ASSERT_EQ(all.size(), c.records);
        EXPECT_EQ(all.front().size(), c.columns);
    }
}

TEST_F(ParadoxSql, ColumnsAreTheFieldNames) {
    attach(QStringLiteral("ORDERS"), QStringLiteral("db/ORDERS.DB"));
    store::Query query(db(), QStringLiteral("SELECT * FROM ORDERS"));
    query.exec();
    ASSERT_TRUE(query.next());
    QStringList names;
    const QSqlRecord record = query.record().qtRecord();
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    EXPECT_EQ(names,
              (QStringList{"Order No", "Customer No", "Sale Date", "Ship Date", "Ship VIA", "Total Invoice",
                           "Amount Paid", "Balance Due", "Terms", "Payment Method", "Month"}));
}

// An invalid QVariant, the mark of an expected NULL.
const QVariant kNull;

// A value of one row, the column named in another letter case than the field.
struct ValueCase {
    const char* name;
    const char* table;  // attached under its file's base name
    const char* sql;
    QVariant expected;  // invalid: NULL
};

// SQLite matches a double-quoted column name without regard to letter case, so "order no" finds
// the field "Order No"; expected values are compared as text, timestamps in "yyyy-MM-dd HH:mm:ss"
// form.
const ValueCase kValues[] = {
    {"number key and alpha", "ORDERS", "SELECT \"ship via\" FROM ORDERS WHERE \"order no\" = 1001", "UPS"},
    {"date at midnight", "ORDERS", "SELECT \"SALE DATE\" FROM ORDERS WHERE \"Order No\" = 1001",
     "1988-04-03 00:00:00"},
    {"money zero is no NULL", "ORDERS",
     "SELECT typeof(\"Balance Due\") || ' ' || \"Balance Due\" FROM ORDERS WHERE \"Order No\" = 1001",
     "real 0.0"},
    {"date after a memo", "CUSTOMER", "SELECT DateEntered FROM CUSTOMER WHERE FirstName = 'Trent'",
     "1996-04-08 00:00:00"},
    {"memo in the leader", "CUSTOMER", "SELECT Comments FROM CUSTOMER WHERE rowid = 1",
     "Small comment (less 100 symbols)"},
    {"NULL memo", "CUSTOMER", "SELECT Comments FROM CUSTOMER WHERE rowid = 6", kNull},
    {"memo in a block of its own", "CUSTOMER", "SELECT length(Comments) FROM CUSTOMER WHERE rowid = 4",
     56864},
    {"timestamp", "timestamp", "SELECT Timestamp FROM timestamp WHERE Timestamp IS NOT NULL",
     "2020-02-01 01:00:01"},
    {"NULL timestamp", "timestamp", "SELECT count(*) FROM timestamp WHERE Timestamp IS NULL", 1},
    {"time", "time", "SELECT Time FROM time WHERE rowid = 3", "03:00:03"},
    {"NULL time", "time", "SELECT Time FROM time WHERE rowid = 2", kNull},
    {"long and NULL long", "long", "SELECT group_concat(coalesce(LONG, 'NULL'), ',') FROM long", "1,2,NULL"},
    {"autoincrement", "long", "SELECT typeof(Id) || ' ' || max(Id) FROM long", "integer 3"},
    {"logical", "logical", "SELECT typeof(BOOL) || ' ' || BOOL FROM logical WHERE rowid = 2", "integer 0"},
    {"BCD", "bcd", "SELECT group_concat(A, ',') FROM bcd", "1.23,-1.23,0.0"},
    {"BCD without decimals", "bcd", "SELECT typeof(B) || ' ' || B FROM bcd WHERE rowid = 2", "integer -1"},
    {"number with decimals", "DECIMAL", "SELECT sum(DECIMAL > 200.35 AND DECIMAL < 200.37) FROM DECIMAL", 1},
    {"bytes", "bytes",
     "SELECT typeof(BYTES) || ' ' || length(BYTES) || ' ' || hex(substr(BYTES, 1, 5)) FROM bytes",
     "blob 255 3100320033"},
    {"code page 936 alpha", "GENERAL", "SELECT NAME FROM GENERAL WHERE ID = 333333333", "Elizabet"},
};

TEST_F(ParadoxSql, ValuesInTheFormsOfTheSqliteDialect) {
    // Each table is attached once, under the name the cases use.
    const std::map<QString, QString> files = {
        {"ORDERS", "db/ORDERS.DB"},   {"CUSTOMER", "db/CUSTOMER.DB"}, {"timestamp", "fields/timestamp.db"},
        {"time", "fields/time.db"},   {"long", "fields/long.db"},     {"logical", "fields/logical.db"},
        {"bcd", "fields/bcd.db"},     {"DECIMAL", "db/DECIMAL.DB"},   {"bytes", "fields/bytes.db"},
        {"GENERAL", "db/GENERAL.DB"},
    };
    for (const auto& [name, file] : files)
        attach(name, file);
    for (const ValueCase& c : kValues) {
        SCOPED_TRACE(c.name);
        const QVariant actual = single(QString::fromUtf8(c.sql));
        // An expected NULL is checked with isNull, since comparing texts would not tell NULL from
        // an empty string.
        if (!c.expected.isValid()) {
            EXPECT_TRUE(actual.isNull()) << actual.toString().toStdString();
            continue;
        }
        // Compared as text, so an integer, a real and a string of the same figure compare alike
        // whatever type the driver returns.
        EXPECT_EQ(actual.toString(), c.expected.toString());
    }
}

// Sums and counts the reader gives for ORDERS, to hold the SQL's against.
struct OrdersFigures {
    int viaUps = 0;
    int above5000 = 0;
    std::map<QString, double> invoicedByVia;
    QDate secondSaleDate;
    int soldAfterSecond = 0;
    int soldFromSecond = 0;
};

// Field 2 is Sale Date, 4 Ship VIA and 5 Total Invoice, in the order ColumnsAreTheFieldNames
// checks; at least two records are needed for the second sale date.
OrdersFigures ordersFigures(const QList<Record>& records) {
    OrdersFigures f;
    f.secondSaleDate = records.at(1).at(2).toDate();
    for (const Record& r : records) {
        const QString via = r.at(4).toString();
        f.viaUps += via == u"UPS";
        // The same bound the SQL is given, so both counts cover the same rows.
        f.above5000 += r.at(5).toDouble() > 5000.25;
        f.invoicedByVia[via] += r.at(5).toDouble();
        const QDate sold = r.at(2).toDate();
        // A record sold on the second record's date counts only in soldFromSecond, so that record
        // alone makes soldFromSecond exceed soldAfterSecond.
        f.soldAfterSecond += sold > f.secondSaleDate;
        f.soldFromSecond += sold >= f.secondSaleDate;
    }
    return f;
}

TEST_F(ParadoxSql, WhereOnTextAndOnNumber) {
    attach(QStringLiteral("ORDERS"), QStringLiteral("db/ORDERS.DB"));
    const OrdersFigures f = ordersFigures(read(QStringLiteral("db/ORDERS.DB")));
    // Some UPS orders but not all 224, so the WHERE both keeps and drops rows.
    ASSERT_GT(f.viaUps, 0);
    ASSERT_LT(f.viaUps, 224);
    EXPECT_EQ(
        single(QStringLiteral("SELECT count(*) FROM ORDERS WHERE \"Ship VIA\" = :Via"), {{"Via", "UPS"}}),
        f.viaUps);
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM ORDERS WHERE \"Total Invoice\" > :Min"),
                     {{"Min", 5000.25}}),
              f.above5000);
}

TEST_F(ParadoxSql, GroupByWithSum) {
    attach(QStringLiteral("ORDERS"), QStringLiteral("db/ORDERS.DB"));
    const OrdersFigures f = ordersFigures(read(QStringLiteral("db/ORDERS.DB")));
    const QList<QVariantList> all =
        rows(QStringLiteral("SELECT \"Ship VIA\", SUM(\"Total Invoice\") FROM ORDERS GROUP BY \"Ship VIA\" "
                            "ORDER BY \"Ship VIA\""));
    // One result row per distinct Ship VIA, and more than one group, so the grouping is put to the
    // test.
    ASSERT_EQ(all.size(), static_cast<qsizetype>(f.invoicedByVia.size()));
    ASSERT_GT(all.size(), 1);
    for (const QVariantList& row : all) {
        SCOPED_TRACE(row.at(0).toString().toStdString());
        // Sums may differ in the order of their additions; half a cent is allowed.
        EXPECT_NEAR(row.at(1).toDouble(), f.invoicedByVia.at(row.at(0).toString()), 0.005);
    }
}

// The samples hold no two related tables: ORDERS is joined with a second
// table over its own file, each order to the next one shipped the same way.
TEST_F(ParadoxSql, JoinOfTwoTablesAndWithASqliteTable) {
    attach(QStringLiteral("ORDERS"), QStringLiteral("db/ORDERS.DB"));
    attach(QStringLiteral("LATER"), QStringLiteral("db/ORDERS.DB"));
    const QList<Record> orders = read(QStringLiteral("db/ORDERS.DB"));
    int matching = 0;
    for (const Record& order : orders)
        for (const Record& later : orders)
            matching += later.at(0).toDouble() == order.at(0).toDouble() + 1 && later.at(4) == order.at(4);
    ASSERT_GT(matching, 0);
    // Some pairs match but not every order has a match, so the join condition decides something.
    ASSERT_LT(matching, orders.size() - 1);
    EXPECT_EQ(single(QStringLiteral(
                  "SELECT count(*) FROM ORDERS o JOIN LATER l ON l.\"Order No\" = o.\"Order No\" + 1 "
                  "AND l.\"Ship VIA\" = o.\"Ship VIA\"")),
              matching);

    // A plain SQLite table of one carrier, UPS with a fee of 2.75.
    store::Query::execute(db(), QStringLiteral("CREATE TABLE Carrier (Name VARCHAR(20), Fee REAL)"));
    store::Query::execute(db(), QStringLiteral("INSERT INTO Carrier VALUES (:Name, :Fee)"),
                          {{"Name", "UPS"}, {"Fee", 2.75}});
    const OrdersFigures f = ordersFigures(orders);
    // Each UPS order joins the one carrier row once; 2.75 and its integer multiples are exact in a
    // double, so the sum compares with ==.
    EXPECT_EQ(
        single(QStringLiteral("SELECT SUM(Fee) FROM ORDERS JOIN Carrier ON Name = \"Ship VIA\"")).toDouble(),
        2.75 * f.viaUps);
}

// The inner table of a join is scanned once per outer row; a run of a
// statement reads each table once and sees one state of it. Cut after the
// first row, the file no longer gives the rows after it, but the run goes on
// with what it read; the next run reads the file again and reports it.
TEST_F(ParadoxSql, OneRunOfAStatementReadsTheFileOnce) {
    attach(QStringLiteral("ORDERS"), QStringLiteral("db/ORDERS.DB"));
    attach(QStringLiteral("LATER"), QStringLiteral("db/ORDERS.DB"));
    // Order numbers seen, and how many of them have a successor number one higher: the row count
    // the join should give.
    QSet<double> numbers;
    for (const Record& order : read(QStringLiteral("db/ORDERS.DB")))
        numbers << order.at(0).toDouble();
    qsizetype followed = 0;
    for (const double number : numbers)
        followed += numbers.contains(number + 1);
    // More than one match, so rows remain to be read after the cut below.
    ASSERT_GT(followed, 1);
    const QString sql = QStringLiteral(
        "SELECT o.\"Order No\" FROM ORDERS o JOIN LATER l ON l.\"Order No\" = o.\"Order No\" + 1");

    store::Query query(db(), sql);
    query.exec();
    ASSERT_TRUE(query.next());
    // The cut keeps the first 2048 bytes, three 2048-byte blocks and 500 bytes of the next, which
    // the damaged-table test's message names as block 4.
    samples_.truncate(QStringLiteral("db/ORDERS.DB"), 2048 + 3 * 2048 + 500);
    // Starts at 1 for the row fetched before the cut.
    qsizetype rows = 1;
    while (query.next())
        ++rows;
    EXPECT_EQ(rows, followed);

    try {
        // A new run reads the file again and meets the cut.
        query.exec();
        while (query.next()) {
        }
        // Reached only if the second run read without an error.
        ADD_FAILURE() << "the cut file was read whole";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(u"truncado")) << e.message().toStdString();
    }
}

// The steps bind QDate and QDateTime values; the dialect gives them as
// "yyyy-MM-dd HH:mm:ss", which the dates of the table must compare with.
TEST_F(ParadoxSql, DateComparedWithABoundParameter) {
    attach(QStringLiteral("ORDERS"), QStringLiteral("db/ORDERS.DB"));
    const OrdersFigures f = ordersFigures(read(QStringLiteral("db/ORDERS.DB")));
    ASSERT_GT(f.soldAfterSecond, 0);
    ASSERT_GT(f.soldFromSecond, f.soldAfterSecond);
    const QString after = QStringLiteral("SELECT count(*) FROM ORDERS WHERE \"Sale Date\" > :Since");
    const QString from = QStringLiteral("SELECT count(*) FROM ORDERS WHERE \"Sale Date\" >= :Since");
    // A bound QDate compares as midnight of that day in the dialect's form, so > and >= differ by
    // the orders sold on that date.
    EXPECT_EQ(single(after, {{"Since", f.secondSaleDate}}), f.soldAfterSecond);
    EXPECT_EQ(single(from, {{"Since", f.secondSaleDate}}), f.soldFromSecond);
    // Midnight as a QDateTime compares as the bare date does.
    EXPECT_EQ(single(from, {{"Since", QDateTime(f.secondSaleDate, QTime(0, 0))}}), f.soldFromSecond);
    // One second past midnight leaves out the orders of that date, giving the count of those sold
    // after it.
    EXPECT_EQ(single(from, {{"Since", QDateTime(f.secondSaleDate, QTime(0, 0, 1))}}), f.soldAfterSecond);
}

TEST_F(ParadoxSql, AccentedTextsBothWays) {
    attach(QStringLiteral("AREACODES"), QStringLiteral("db/AREACODES.DB"));
    // Accented text is checked both as read from the table and as a bound parameter matched
    // against it.
    EXPECT_EQ(single(QStringLiteral("SELECT Cities FROM AREACODES WHERE AC = '418'")),
              QStringLiteral("Québec, Gaspé, southeastern"));
    EXPECT_EQ(single(QStringLiteral("SELECT AC FROM AREACODES WHERE Cities = :City"), {{"City", "San José"}}),
              "408");
    EXPECT_EQ(single(QStringLiteral("SELECT Cities FROM AREACODES WHERE AC = '819'")),
              QStringLiteral("Sherbrooke, Hull, Trois-Rivières, Kuujjuaq, central and northern"));
}

// A table the reader cannot read fails the statement with the reader's
// message; the connection goes on working.
TEST_F(ParadoxSql, DamagedTableGivesTheReadersError) {
    // Returns the thrown DbError's message, or "<no error>" when the work ran, so a test of the
    // message fails visibly either way.
    const auto messageOf = [](const std::function<void()>& work) -> QString {
        try {
            work();
        } catch (const DbError& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    };
    const QString missing = messageOf([&] { attach(QStringLiteral("NONE"), QStringLiteral("db/NONE.DB")); });
    EXPECT_TRUE(missing.contains(u"não pôde ser aberto") && missing.contains(u"NONE.DB"))
        << missing.toStdString();

    // Forty bytes is less than the header, so the attach itself fails.
    samples_.truncate(QStringLiteral("db/DECIMAL.DB"), 40);
    const QString header =
        messageOf([&] { attach(QStringLiteral("DECIMAL"), QStringLiteral("db/DECIMAL.DB")); });
    EXPECT_TRUE(header.contains(u"menor que o cabeçalho") && header.contains(u"DECIMAL.DB"))
        << header.toStdString();

    // The module with no arguments has no file to open.
    const QString noPath = messageOf(
        [&] { store::Query::execute(db(), QStringLiteral("CREATE VIRTUAL TABLE temp.X USING paradox()")); });
    EXPECT_TRUE(noPath.contains(u"caminho do arquivo .DB")) << noPath.toStdString();

    // Attached while whole, then cut, so the failure comes when rows are read, not when the table
    // is made.
    attach(QStringLiteral("ORDERS"), QStringLiteral("db/ORDERS.DB"));
    samples_.truncate(QStringLiteral("db/ORDERS.DB"), 2048 + 3 * 2048 + 500);
    const QString block = messageOf([&] { rows(QStringLiteral("SELECT * FROM ORDERS")); });
    EXPECT_TRUE(block.contains(u"termina no bloco 4 (truncado)") && block.contains(u"ORDERS.DB"))
        << block.toStdString();
    // After all these errors the connection still runs a statement.
    EXPECT_EQ(single(QStringLiteral("SELECT 1 + 1")), 2);
}

// A write that would change a row fails with a message that says why; one
// that changes no row runs, as on any table.
TEST_F(ParadoxSql, WritesAreRefusedAndTheFileIsUntouched) {
    attach(QStringLiteral("ORDERS"), QStringLiteral("db/ORDERS.DB"));
    // SHA-1 of the whole file, to show no byte changed.
    const auto hash = [&] {
        QFile file(samples_.path(QStringLiteral("db/ORDERS.DB")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
    };
    const QByteArray before = hash();
    for (const char* sql : {"INSERT INTO ORDERS (\"Order No\") VALUES (:No)",
                            "UPDATE ORDERS SET \"Ship VIA\" = 'FedEx' WHERE \"Order No\" = :No",
                            "DELETE FROM ORDERS WHERE \"Order No\" = :No"}) {
        SCOPED_TRACE(sql);
        try {
            // Order 1001 exists, so each write would change a row and must be refused.
            store::Query::execute(db(), QString::fromUtf8(sql), {{"No", 1001}});
            ADD_FAILURE() << "the write ran";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().contains(u"ORDERS é uma tabela Paradox") &&
                        e.message().contains(u"esta conexão só lê"))
                << e.message().toStdString();
        }
    }
    // No order 999 exists, so the update touches no row and reports 0 instead of failing.
    EXPECT_EQ(store::Query::execute(db(),
                                    QStringLiteral("UPDATE ORDERS SET \"Ship VIA\" = 'FedEx' WHERE "
                                                   "\"Order No\" = :No"),
                                    {{"No", 999}}),
              0);
    EXPECT_EQ(hash(), before);
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM ORDERS")), 224);
}

// An equality on a field is answered by a lookup. Each case runs on the
// Paradox tables and on SQLite copies of them (the same column types): both
// must give the same rows, whatever the value's type or the comparison's
// collation.
TEST_F(ParadoxSql, LookupsFindWhatSqliteFinds) {
    // LATER is ORDERS again under another name, so joins have two tables.
    attach(QStringLiteral("ORDERS"), QStringLiteral("db/ORDERS.DB"));
    attach(QStringLiteral("LATER"), QStringLiteral("db/ORDERS.DB"));
    attach(QStringLiteral("CUSTOMER"), QStringLiteral("db/CUSTOMER.DB"));
    for (const char* table : {"ORDERS", "LATER", "CUSTOMER"})
        store::Query::execute(db(),
                              QStringLiteral("CREATE TEMP TABLE copy_%1 AS SELECT * FROM %1").arg(table));
    const struct {
        const char* name;
        const char* sql;  // %1: ORDERS, %2: LATER, %3: CUSTOMER (or their copies)
        QVariant value;
        // A lower bound so that a case that finds nothing cannot pass by both sides finding
        // nothing.
        int atLeast;  // the rows the case must find, so that it proves something
    } cases[] = {
        {"key, whole number", "SELECT \"Order No\" FROM %1 WHERE \"Order No\" = :V", 1001, 1},
        {"key, whole double", "SELECT \"Order No\" FROM %1 WHERE \"Order No\" = :V", 1001.0, 1},
        {"key, fraction", "SELECT \"Order No\" FROM %1 WHERE \"Order No\" = :V", 1001.5, 0},
        {"key, as text", "SELECT \"Order No\" FROM %1 WHERE \"Order No\" = :V", "1001", 1},
        {"key, NULL", "SELECT \"Order No\" FROM %1 WHERE \"Order No\" = :V", QVariant(), 0},
        {"alpha", "SELECT \"Order No\" FROM %1 WHERE \"Ship VIA\" = :V", "UPS", 2},
        {"alpha in another case", "SELECT \"Order No\" FROM %1 WHERE \"Ship VIA\" = :V", "ups", 0},
        {"alpha without case", "SELECT \"Order No\" FROM %1 WHERE \"Ship VIA\" = :V COLLATE NOCASE", "ups",
         2},
        {"alpha against a number", "SELECT \"Order No\" FROM %1 WHERE \"Ship VIA\" = :V", 1001, 0},
        {"alpha in a list", "SELECT \"Order No\" FROM %1 WHERE \"Ship VIA\" IN ('DHL', :V, 'FedEx')", "UPS",
         2},
        {"date as text", "SELECT \"Order No\" FROM %1 WHERE \"Sale Date\" = :V", "1988-04-03 00:00:00", 1},
        {"date bound as a date", "SELECT \"Order No\" FROM %1 WHERE \"Sale Date\" = :V", QDate(1988, 4, 3),
         1},
        {"memo", "SELECT FirstName FROM %3 WHERE Comments = :V", "Small comment (less 100 symbols)", 1},
        {"join on the key",
         "SELECT o.\"Order No\" FROM %1 o JOIN %2 l ON l.\"Order No\" = o.\"Order No\" + 1", QVariant(), 2},
        {"join on a number and a text",
         "SELECT o.\"Order No\" FROM %1 o JOIN %2 l ON l.\"Order No\" = o.\"Ship VIA\"", QVariant(), 0},
        {"order by two fields", "SELECT \"Order No\" FROM %1 ORDER BY \"Ship VIA\", \"Order No\"", QVariant(),
         200},
        {"order by a memo", "SELECT FirstName, Comments FROM %3 ORDER BY Comments, FirstName", QVariant(),
         20},
        {"order by with NULLs", "SELECT \"Order No\", \"Ship Date\" FROM %1 ORDER BY \"Ship Date\", 1",
         QVariant(), 200},
        {"date from", "SELECT \"Order No\" FROM %1 WHERE \"Sale Date\" >= :V", "1988-04-03 00:00:00", 2},
        {"date after", "SELECT \"Order No\" FROM %1 WHERE \"Sale Date\" > :V", QDate(1989, 1, 1), 2},
        {"date before", "SELECT \"Order No\" FROM %1 WHERE \"Sale Date\" < :V", QDate(1989, 1, 1), 2},
        {"number between", "SELECT \"Order No\" FROM %1 WHERE \"Total Invoice\" BETWEEN :V AND 9000.5",
         3000.25, 2},
        {"number up to",
         "SELECT \"Order No\" FROM %1 WHERE \"Total Invoice\" <= :V ORDER BY \"Total Invoice\", 1", 1000, 2},
        {"range against NULL", "SELECT \"Order No\" FROM %1 WHERE \"Total Invoice\" > :V", QVariant(), 0},
        {"number range against a text", "SELECT \"Order No\" FROM %1 WHERE \"Order No\" > :V", "1200", 2},
        {"text range against a number", "SELECT \"Order No\" FROM %1 WHERE \"Ship VIA\" >= :V", 5, 2},
        {"text range in order",
         "SELECT \"Order No\" FROM %1 WHERE \"Ship VIA\" > :V ORDER BY \"Ship VIA\", 1", "FedEx", 2},
        {"equality in order", "SELECT \"Order No\" FROM %1 WHERE \"Ship VIA\" = :V ORDER BY \"Ship VIA\", 1",
         "UPS", 2},
        {"page after a stamp",
         "SELECT \"Order No\" FROM %1 WHERE \"Sale Date\" >= :V AND (\"Sale Date\" > :V OR \"Order No\" > "
         "1100) "
         "ORDER BY \"Sale Date\", \"Order No\" LIMIT 7",
         "1988-04-03 00:00:00", 7},
        {"group by with a list",
         "SELECT \"Ship VIA\", count(*), sum(\"Total Invoice\") FROM %1 WHERE \"Ship VIA\" IN (SELECT \"Ship "
         "VIA\" "
         "FROM %2 WHERE \"Sale Date\" >= :V) GROUP BY \"Ship VIA\"",
         "1989-01-01 00:00:00", 2},
        {"correlated subquery",
         "SELECT o.\"Order No\" FROM %1 o WHERE o.\"Total Invoice\" = (SELECT max(l.\"Total Invoice\") "
         "FROM %2 l WHERE l.\"Ship VIA\" = o.\"Ship VIA\")",
         QVariant(), 2},
    };
    // Rows without an ORDER BY may come in any order; they are sorted by their first column's text
    // before comparing.
    const auto sorted = [](QList<QVariantList> all) {
        std::sort(all.begin(), all.end(), [](const QVariantList& a, const QVariantList& b) {
            return a.front().toString() < b.front().toString();
        });
        return all;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString sql = QString::fromUtf8(c.sql);
        // Only a statement holding :V gets a bound value.
        const QVariantHash values = sql.contains(u":V") ? QVariantHash{{"V", c.value}} : QVariantHash{};
        const auto on = [&](const QString& prefix) {
            // A copy of sql, since QString::replace changes the string it is called on and sql is
            // needed again for the copies.
            return QString(sql)
                .replace(QStringLiteral("%1"), prefix + QStringLiteral("ORDERS"))
                .replace(QStringLiteral("%2"), prefix + QStringLiteral("LATER"))
                .replace(QStringLiteral("%3"), prefix + QStringLiteral("CUSTOMER"));
        };
        // Statements with an order give their rows in it.
        const bool ordered = sql.contains(u"ORDER BY");
        // Paradox tables and their SQLite copies run the same text with the same bound value.
        const QList<QVariantList> paradox = ordered ? rows(on({}), values) : sorted(rows(on({}), values));
        const QList<QVariantList> sqlite = ordered ? rows(on(QStringLiteral("copy_")), values)
                                                   : sorted(rows(on(QStringLiteral("copy_")), values));
        EXPECT_EQ(paradox, sqlite);
        // The Paradox side must find at least as many rows as the case asks.
        EXPECT_GE(paradox.size(), c.atLeast);
    }
}

// Orders and ranges are read from a sorted index of the table: no sort of
// SQL's own, and only the rows in range.
TEST_F(ParadoxSql, OrdersAndRangesNeedNoSortOfTheirOwn) {
    attach(QStringLiteral("ORDERS"), QStringLiteral("db/ORDERS.DB"));
    // Joins the detail column of each EXPLAIN QUERY PLAN step into one line; the plan is built
    // without running the statement.
    const auto plan = [&](const QString& sql) {
        QStringList steps;
        for (const QVariantList& row : rows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, {{"V", "x"}}))
            steps << row.last().toString();
        return steps.join(u" | ");
    };
    for (const char* sql :
         {"SELECT * FROM ORDERS WHERE \"Sale Date\" >= :V ORDER BY \"Sale Date\", \"Order No\"",
          "SELECT \"Ship VIA\", sum(\"Total Invoice\") FROM ORDERS GROUP BY \"Ship VIA\"",
          "SELECT \"Order No\" FROM ORDERS WHERE \"Sale Date\" >= :V"}) {
        const QString steps = plan(QString::fromUtf8(sql));
        // The plan must use the module's index numbered 2 and hold no TEMP B-TREE, the step SQLite
        // adds when it sorts or groups by itself.
        EXPECT_TRUE(steps.contains(u"VIRTUAL TABLE INDEX 2:") && !steps.contains(u"TEMP B-TREE"))
            << sql << " -> " << steps.toStdString();
    }
}

// A statement run after the back office program changed a record sees the
// change, in its values and in its lookups.
TEST_F(ParadoxSql, AStatementAfterAChangeSeesIt) {
    attach(QStringLiteral("ORDERS"), QStringLiteral("db/ORDERS.DB"));
    const QString via = QStringLiteral("SELECT \"Ship VIA\" FROM ORDERS WHERE \"Order No\" = 1001");
    const QString count = QStringLiteral("SELECT count(*) FROM ORDERS WHERE \"Ship VIA\" = :Via");
    ASSERT_EQ(single(via), "UPS");
    // Counts before the change, to check the shift of one order from UPS to DHL.
    const int ups = single(count, {{"Via", "UPS"}}).toInt();
    const int dhl = single(count, {{"Via", "DHL"}}).toInt();

    // Order 1001 is the first record of the first block; "Ship VIA" follows
    // two numbers and two dates.
    const qint64 shipVia = 2048 + 6 + 8 + 8 + 4 + 4;
    QFile file(samples_.path(QStringLiteral("db/ORDERS.DB")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.seek(shipVia));
    // The bytes are checked first, so a wrong offset fails here instead of patching some other
    // field.
    ASSERT_EQ(file.read(4), QByteArray("UPS\0", 4));
    // Three bytes are written, keeping the NUL after them, so the field reads "DHL".
    samples_.patch(QStringLiteral("db/ORDERS.DB"), shipVia, QByteArray("DHL"));

    EXPECT_EQ(single(via), "DHL");
    // Order 1001 leaves the UPS count and joins the DHL one.
    EXPECT_EQ(single(count, {{"Via", "UPS"}}), ups - 1);
    EXPECT_EQ(single(count, {{"Via", "DHL"}}), dhl + 1);
}

// Registering again on the same session does nothing; a session opened again
// needs the module (and its tables) again.
TEST_F(ParadoxSql, RegistrationOncePerSession) {
    // Registering twice in a row must not fail.
    registerSqliteModule(db());
    registerSqliteModule(db());
    attach(QStringLiteral("ORDERS"), QStringLiteral("db/ORDERS.DB"));
    // A third registration after a table is attached leaves that table working beside the new one.
    registerSqliteModule(db());
    attach(QStringLiteral("ORDERS2"), QStringLiteral("db/ORDERS.DB"));
    // Each order joins itself by its number, so the count is all 224 orders.
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM ORDERS JOIN ORDERS2 USING (\"Order No\")")), 224);

    // A reopened connection has neither the module nor its tables; attach registers again and
    // makes the table anew.
    db().close();
    db().open();
    attach(QStringLiteral("ORDERS"), QStringLiteral("db/ORDERS.DB"));
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM ORDERS")), 224);
}

}  // namespace
}  // namespace zelvar::test

namespace zelvar::test {
namespace {

// SQL takes most values straight from their bytes; every one of them must be
// what the reader's decoded value gives, in every sample.
TEST(ParadoxSqlValues, StraightFromTheBytesAsFromTheDecodedValue) {
    // Its own copy of the samples, since this test has no fixture.
    SampleCopy samples;
    int compared = 0;
    for (const char* file :
         {"db/ORDERS.DB", "db/CUSTOMER.DB", "db/AREACODES.DB", "db/HERCULES.DB", "db/DECIMAL.DB",
          "db/GENERAL.DB", "fields/date4.db", "fields/date5.db", "fields/date7.db", "fields/logical.db",
          "fields/long.db", "fields/time.db", "fields/timestamp.db"}) {
        SCOPED_TRACE(file);
        Table table(samples.path(QString::fromUtf8(file)));
        const QByteArray records = table.readRecordBytes();
        const int size = table.header().recordSize;
        // Steps through whole records only; bytes at the end shorter than a record are not read.
        for (qsizetype start = 0; start + size <= records.size(); start += size) {
            const QByteArrayView record(records.constData() + start, size);
            for (const store::paradox::Field& field : table.fields()) {
                store::paradox::SqlValue fast;
                // A field the fast decoder does not give is left to the reader alone and not
                // compared.
                if (!store::paradox::decodeSqlValue(field, record.sliced(field.offset, field.size),
                                                    table.decoder(), fast))
                    continue;
                const store::paradox::SqlValue slow =
                    store::paradox::sqlValueOf(field, table.value(field, record));
                EXPECT_EQ(fast.kind, slow.kind) << field.name.toStdString();
                EXPECT_EQ(fast.integer, slow.integer) << field.name.toStdString();
                EXPECT_EQ(fast.real, slow.real) << field.name.toStdString();
                EXPECT_EQ(fast.bytes, slow.bytes) << field.name.toStdString();
                ++compared;
            }
        }
    }
    // Over three thousand comparisons, so the test cannot pass by skipping most fields.
    EXPECT_GT(compared, 3000);
}

}  // namespace
}  // namespace zelvar::test

namespace zelvar::test {
namespace {

// Sorted indexes sort rows by keys of their values: every pair of values must
// sort by its keys as SQL sorts the values.
TEST(ParadoxSqlValues, SortKeysSortAsSqlSortsTheValues) {
    using store::paradox::SqlValue;
    using Kind = SqlValue::Kind;
    // The size is given, so a text holding a NUL keeps it; a bare const char* would stop at the
    // NUL.
    const auto text = [](const char* bytes, int size) {
        return SqlValue{Kind::Text, 0, 0, QByteArray(bytes, size)};
    };
    // NULL, numbers, texts and a blob, the order SQLite sorts kinds in; −0.0 and integer 0, 5 and
    // 5.0 are equal to SQL and their keys must compare equal too.
    const QList<SqlValue> values = {
        {},
        {Kind::Integer, -5, 0, {}},
        {Kind::Real, 0, -0.5, {}},
        {Kind::Real, 0, -0.0, {}},
        {Kind::Integer, 0, 0, {}},
        {Kind::Real, 0, 0.25, {}},
        {Kind::Integer, 5, 0, {}},
        {Kind::Real, 0, 5.0, {}},
        {Kind::Integer, (qint64(1) << 53) - 1, 0, {}},
        {Kind::Real, 0, 1e300, {}},
        text("", 0),
        text("\0", 1),
        text("\x01", 1),
        text("\x01\x01", 2),
        text("a", 1),
        text("a\0", 2),
        text("ab", 2),
        text("\xc3\xa9", 2),
        {Kind::Blob, 0, 0, QByteArray("a")},
    };
    // Only the sign of a comparison matters, so both results are reduced to −1, 0 or 1.
    const auto sign = [](int n) { return (n > 0) - (n < 0); };
    for (const SqlValue& a : values) {
        for (const SqlValue& b : values) {
            QByteArray keyA, keyB;
            // Every value in the list must get a key before keys can be compared.
            ASSERT_TRUE(store::paradox::appendSortKey(a, keyA) && store::paradox::appendSortKey(b, keyB));
            EXPECT_EQ(sign(QByteArrayView(keyA).compare(QByteArrayView(keyB))),
                      sign(store::paradox::compareSql(a, b)))
                << keyA.toHex().toStdString() << " " << keyB.toHex().toStdString();
        }
    }
    QByteArray beyond;
    // 2^53 is one past the range, and appendSortKey must refuse it.
    EXPECT_FALSE(store::paradox::appendSortKey({Kind::Integer, qint64(1) << 53, 0, {}}, beyond));
}

}  // namespace
}  // namespace zelvar::test

namespace zelvar::test {
namespace {

// A range over most of a large table is read in file order, over a few of its
// rows in the order of the field: both give what SQLite gives.
TEST_F(ParadoxSql, RangesOverManyRowsAndOverFew) {
    using store::paradox::FieldType;
    // 3000 rows: Produto is (i × 7919) mod 3000 padded to five digits, e.g. i = 1 gives "P01919"
    // and i = 2 "P00838"; 7919 is prime and does not divide 3000, so the 3000 names are all
    // distinct and not in file order.
    QList<QList<QVariant>> rows;
    for (int i = 0; i < 3000; ++i)
        rows.append({QStringLiteral("P%1").arg((i * 7919) % 3000, 5, 10, QLatin1Char('0')),
                     i % 13 == 0 ? QVariant()
                                 : QVariant(QDateTime(QDate(2026, 1, 1).addDays(i % 300), QTime(9, 30)))});
    const QString file = samples_.path(QStringLiteral("db/MOVES.DB"));
    // A new table written into the sample copy: an Alpha of six characters, enough for "P01919",
    // and an eight-byte timestamp.
    store::paradox::create::writeTable(
        file, {{"Produto", FieldType::Alpha, 6, 0}, {"Data", FieldType::Timestamp, 8, 0}}, rows);
    attach(QStringLiteral("MOVES"), QStringLiteral("db/MOVES.DB"));
    store::Query::execute(db(), QStringLiteral("CREATE TEMP TABLE copy_MOVES AS SELECT * FROM MOVES"));
    // 2026-01-05 keeps most dated rows, 2026-10-20 only offsets 292 to 299, and 2027-01-01 none
    // above it and every dated row below it.
    for (const char* since : {"2026-01-05 00:00:00", "2026-10-20 00:00:00", "2027-01-01 00:00:00"}) {
        for (const char* sql : {"SELECT Produto FROM %1 WHERE Data >= :V ORDER BY rowid",
                                "SELECT Produto, count(*) FROM %1 WHERE Data < :V GROUP BY Produto",
                                "SELECT Produto FROM %1 WHERE Data > :V ORDER BY Data, Produto"}) {
            SCOPED_TRACE(std::string(sql) + " " + since);
            const QString text = QString::fromUtf8(sql);
            const QVariantHash values{{"V", QString::fromUtf8(since)}};
            // this-> reaches the fixture's rows(), which the local list named rows hides.
            EXPECT_EQ(this->rows(text.arg(QStringLiteral("MOVES")), values),
                      this->rows(text.arg(QStringLiteral("copy_MOVES")), values));
        }
    }
}

}  // namespace
}  // namespace zelvar::test
