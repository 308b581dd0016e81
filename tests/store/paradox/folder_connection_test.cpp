// A back office that is a folder of Paradox tables: a connection of the store
// layer with the STANDARD driver and PATH, over a copy of the samples.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "sample_copy.h"
#include "store/connection.h"
#include "store/error.h"
#include "store/paradox/journal.h"
#include "store/query.h"

namespace zelvar::test {
namespace {

using store::DbError;
using store::ErrorKind;

class ParadoxFolder : public testing::Test {
protected:
    ParadoxFolder() { connect(samples_.path(QStringLiteral("db"))); }

    void connect(const QString& folder) {
        backOffice_.setDriver(QStringLiteral("STANDARD"));
        backOffice_.setParams({QStringLiteral("PATH=") + folder, QStringLiteral("DEFAULT DRIVER=PARADOX")});
    }
    QVariant single(const QString& sql) {
        store::Query query(backOffice_, sql);
        query.exec();
        return query.next() ? query.record().qtRecord().value(0) : QVariant(QStringLiteral("<no row>"));
    }
    // The message of what work throws; "<no error>" when it throws nothing.
    static QString failureOf(const std::function<void()>& work, ErrorKind kind) {
        try {
            work();
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), kind) << e.message().toStdString();
            return e.message();
        }
        return QStringLiteral("<no error>");
    }

    SampleCopy samples_;
    store::Connection backOffice_{QStringLiteral("Confeccao"), true};
};

TEST_F(ParadoxFolder, EveryTableOfTheFolderInAnyLetterCase) {
    backOffice_.open();
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM orders")), 224);
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM Orders o JOIN CUSTOMER c ON c.CustNo = "
                                    "o.\"Customer No\"")),
              single(QStringLiteral("SELECT count(*) FROM ORDERS WHERE \"Customer No\" IN (SELECT CustNo "
                                    "FROM Customer)")));
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM AreaCodes")), 370);

    const store::TableInfo& orders = backOffice_.table(QStringLiteral("orders"));
    EXPECT_EQ(orders.name(), QStringLiteral("ORDERS"));
    const store::ColumnInfo* via = orders.column(QStringLiteral("ship via"));
    ASSERT_NE(via, nullptr);
    EXPECT_TRUE(via->text);
    EXPECT_EQ(via->width, 7);
}

// The folder's files are read again when they change: the connection may stay
// open while the back office program writes.
TEST_F(ParadoxFolder, AnOpenConnectionSeesTheFilesAsTheyAreNow) {
    backOffice_.open();
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM DECIMAL")), 9);
    QFile::remove(samples_.path(QStringLiteral("db/DECIMAL.DB")));
    QFile::copy(samples_.path(QStringLiteral("db/ORDERS.DB")),
                samples_.path(QStringLiteral("db/DECIMAL.DB")));
    const QString changed =
        failureOf([&] { single(QStringLiteral("SELECT count(*) FROM DECIMAL")); }, ErrorKind::Statement);
    EXPECT_TRUE(changed.startsWith(u"Confeccao: ") && changed.contains(u"campos da tabela mudaram"))
        << changed.toStdString();

    backOffice_.close();
    backOffice_.open();
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM DECIMAL")), 224);
}

TEST_F(ParadoxFolder, WhatCannotBeReadKeepsTheConnectionClosed) {
    connect(samples_.path(QStringLiteral("nowhere")));
    const QString missing = failureOf([&] { backOffice_.open(); }, ErrorKind::Connection);
    EXPECT_TRUE(missing.contains(u"Falha ao abrir Confeccao") && missing.contains(u"nowhere") &&
                missing.contains(u"não existe"))
        << missing.toStdString();
    EXPECT_FALSE(backOffice_.isOpen());

    connect({});
    EXPECT_TRUE(failureOf([&] { backOffice_.open(); }, ErrorKind::Connection).contains(u"Caminho"));

    connect(samples_.path(QStringLiteral("db")));
    samples_.truncate(QStringLiteral("db/HERCULES.DB"), 40);
    const QString damaged = failureOf([&] { backOffice_.open(); }, ErrorKind::Connection);
    EXPECT_TRUE(damaged.contains(u"HERCULES.DB") && damaged.contains(u"menor que o cabeçalho"))
        << damaged.toStdString();
    EXPECT_FALSE(backOffice_.isOpen());

    samples_.remove(QStringLiteral("db/HERCULES.DB"));
    QFile::copy(samples_.path(QStringLiteral("db/DECIMAL.DB")),
                samples_.path(QStringLiteral("db/decimal.db")));
    const QString twice = failureOf([&] { backOffice_.open(); }, ErrorKind::Connection);
    EXPECT_TRUE(twice.contains(u"duas tabelas de mesmo nome") && twice.contains(u"decimal.db"))
        << twice.toStdString();
}

TEST_F(ParadoxFolder, AFolderThatWentAwayEndsTheSession) {
    backOffice_.open();
    ASSERT_TRUE(QDir().rename(samples_.path(QStringLiteral("db")), samples_.path(QStringLiteral("gone"))));
    backOffice_.closeIfLost();
    EXPECT_FALSE(backOffice_.isOpen());
    EXPECT_TRUE(failureOf([&] { backOffice_.open(); }, ErrorKind::Connection).contains(u"não existe"));
}

// Rows are written into the tables; what the folder cannot take (a table
// made by a statement, a table whose secondary index the writer does not
// keep) fails and says why, and a write that changes nothing runs.
TEST_F(ParadoxFolder, RowsAreWrittenAndWhatCannotBeSaysWhy) {
    backOffice_.open();
    EXPECT_EQ(store::Query::execute(backOffice_, QStringLiteral("UPDATE ORDERS SET \"Ship VIA\" = 'FedEx' "
                                                                "WHERE \"Order No\" = 1001")),
              1);
    EXPECT_EQ(single(QStringLiteral("SELECT \"Ship VIA\" FROM ORDERS WHERE \"Order No\" = 1001")), "FedEx");
    EXPECT_EQ(store::Query::execute(backOffice_, QStringLiteral("UPDATE ORDERS SET \"Ship VIA\" = 'FedEx' "
                                                                "WHERE \"Order No\" = 999")),
              0);

    const QString created = failureOf(
        [&] { store::Query::execute(backOffice_, QStringLiteral("CREATE TABLE Importados (ID INTEGER)")); },
        ErrorKind::Statement);
    EXPECT_TRUE(created.startsWith(u"Confeccao: ") && created.contains(u"só grava linhas"))
        << created.toStdString();
    const QString indexed = failureOf(
        [&] {
            store::Query::execute(backOffice_, QStringLiteral("INSERT INTO Customer (CustNo) VALUES (99)"));
        },
        ErrorKind::Statement);
    EXPECT_TRUE(indexed.contains(u"CUSTOMER.X06", Qt::CaseInsensitive)) << indexed.toStdString();
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM Customer WHERE CustNo = 99")), 0);
}

// A batch of writes a crash interrupted is finished before any table is
// read; while the back office program is in the folder it cannot be, and
// the connection is not opened rather than read half-written tables.
TEST_F(ParadoxFolder, ABatchACrashInterruptedIsFinishedBeforeTheTablesAreRead) {
    struct Crash {};
    const QString folder = samples_.path(QStringLiteral("db"));
    const QString table = samples_.path(QStringLiteral("db/DECIMAL.DB"));
    QFile original(table);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray header = original.read(0x800);
    original.close();
    // The whole header again, with the record count said twice over: a
    // batch that changes the count shows whether it was finished.
    QByteArray changed = header;
    changed[6] = 18;
    store::paradox::WritePlan plan;
    plan.patches = {{table, 0, changed}, {table, 0x800, QByteArray(8, '\0')}};
    store::paradox::Journal crashing(folder);
    crashing.onStage = [](store::paradox::JournalStage stage, int) {
        if (stage == store::paradox::JournalStage::Sealed)
            throw Crash{};
    };
    EXPECT_THROW(crashing.apply({plan}), Crash);

    QFile lock(QDir(folder).filePath(QStringLiteral("PDOXUSRS.LCK")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    EXPECT_TRUE(failureOf([&] { backOffice_.open(); }, ErrorKind::Connection)
                    .contains(QStringLiteral("PDOXUSRS.LCK")));
    EXPECT_TRUE(QFile::exists(crashing.path()));

    ASSERT_TRUE(lock.remove());
    backOffice_.open();
    EXPECT_FALSE(QFile::exists(crashing.path()));
    QFile finished(table);
    ASSERT_TRUE(finished.open(QIODevice::ReadOnly));
    EXPECT_EQ(finished.read(0x800), changed);
}

// A table the program keeps in the back office is a new table file in the
// folder, keyed when its statement gives a primary key; the session reads it
// at once, and it is made only while nobody else writes the folder.
TEST_F(ParadoxFolder, ATableOfOurOwnIsANewTableFileInTheFolder) {
    const QString statement = QStringLiteral(
        "CREATE TABLE Registro (Cabecalho BIGINT NOT NULL, Serie VARCHAR(20) NOT NULL, Quando DATETIME, "
        "PRIMARY KEY (Cabecalho, Serie))");
    backOffice_.open();
    QFile lock(QDir(samples_.path(QStringLiteral("db"))).filePath(QStringLiteral("paradox.lck")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    EXPECT_TRUE(
        failureOf([&] { backOffice_.dialect().createTable(backOffice_, statement); }, ErrorKind::Connection)
            .contains(QStringLiteral("paradox.lck")));
    EXPECT_FALSE(QFile::exists(samples_.path(QStringLiteral("db/Registro.DB"))));
    ASSERT_TRUE(lock.remove());

    backOffice_.dialect().createTable(backOffice_, statement);
    EXPECT_TRUE(QFile::exists(samples_.path(QStringLiteral("db/Registro.DB"))));
    EXPECT_TRUE(QFile::exists(samples_.path(QStringLiteral("db/Registro.PX"))));
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM registro")), 0);
    backOffice_.forgetCatalogue();
    const store::TableInfo& table = backOffice_.table(QStringLiteral("Registro"));
    ASSERT_NE(table.column(QStringLiteral("Serie")), nullptr);
    EXPECT_EQ(table.column(QStringLiteral("Serie"))->width, 20);

    EXPECT_TRUE(
        failureOf([&] { backOffice_.dialect().createTable(backOffice_, statement); }, ErrorKind::Statement)
            .contains(QStringLiteral("Registro.DB")));
    EXPECT_TRUE(failureOf(
                    [&] {
                        backOffice_.dialect().createTable(
                            backOffice_, QStringLiteral("CREATE TABLE Outra (Foto GEOMETRY)"));
                    },
                    ErrorKind::Statement)
                    .contains(QStringLiteral("GEOMETRY")));
}

}  // namespace
}  // namespace zelvar::test
