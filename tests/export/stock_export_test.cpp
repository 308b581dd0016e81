// The stock step against every engine: the recount, the guarded writes, the
// throttle.
#include "export/stock_export.h"

#include "export_fixture.h"
#include "support/connection_faults.h"

namespace zelvar::exporting::testing {
namespace {

// Movements dated on either day are summed alike, as the CHANGED and NEGATIVE cases below show.
const QDate kToday(2026, 3, 12);
const QDate kEarlier(2026, 1, 5);

class StockExportTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        // Nine o'clock of kToday: the day that DATA_ESTOQUE takes on each product the step writes.
        clock.set(QDateTime(kToday, QTime(9, 0)));
    }

    // quantity, previous and changed fill QTD_ESTOQUE, QTD_ESTOQUE_ANTERIOR and DATA_ESTOQUE. A
    // default QVariant stores NULL.
    void addPointOfSaleProduct(qint64 id, const QString& code, const QVariant& quantity,
                               const QVariant& previous = QVariant(), const QVariant& changed = QVariant()) {
        insert(pointOfSale(), QStringLiteral("Produto"),
               {{QStringLiteral("ID"), id},
                {QStringLiteral("ID_UNIDADE_PRODUTO"), 1},
                {QStringLiteral("CODIGO_INTERNO"), code},
                {QStringLiteral("QTD_ESTOQUE"), quantity},
                {QStringLiteral("QTD_ESTOQUE_ANTERIOR"), previous},
                {QStringLiteral("DATA_ESTOQUE"), changed}});
    }

    // A cancelado of "T" keeps the movement out of the recount, as the CANCELLED case shows.
    void addMovement(const QString& code, double quantity, const QDate& date, const char* cancelado = "F") {
        insert(backOffice(), QStringLiteral("Estoque"),
               {{QStringLiteral("Produto"), code},
                {QStringLiteral("Quantidade"), quantity},
                {QStringLiteral("Data"), QDateTime(date, QTime(0, 0))},
                {QStringLiteral("Cancelado"), QString::fromLatin1(cancelado)}});
    }

    store::Record product(const QString& code) {
        // value(0) yields an empty Record when no product has that code.
        return rows(pointOfSale(), QStringLiteral("SELECT * FROM Produto WHERE CODIGO_INTERNO = :Codigo"),
                    {{QStringLiteral("Codigo"), code}})
            .value(0);
    }

    void runStock() { runStep(step); }

    // How many times the step read the back office's movements.
    int recounts(const StatementLog& log) { return log.count(QStringLiteral("SELECT Produto, SUM")); }

    // One instance serves every runStock call of a test, so whatever the step keeps between calls,
    // such as its throttle, carries over. runFresh and restarted build a new one instead.
    StockExport step;
};

struct QuantityCase {
    const char* name;
    const char* code;
    QVariant quantity;  // Qtd_Estoque afterwards
    QVariant previous;  // Qtd_Estoque_Anterior afterwards
    QDate changed;      // Data_Estoque afterwards
};

TEST_P(StockExportTest, EachProductTakesItsRecountedQuantityWhenItDiffers) {
    addPointOfSaleProduct(1, QStringLiteral("EMPTY"), QVariant());
    addMovement(QStringLiteral("EMPTY"), 10, kToday);
    addMovement(QStringLiteral("EMPTY"), 5, kEarlier);
    addPointOfSaleProduct(2, QStringLiteral("CHANGED"), 5.0, 1.0, QDate(2026, 1, 1));
    addMovement(QStringLiteral("CHANGED"), 3, kEarlier);
    addMovement(QStringLiteral("CHANGED"), -1, kToday);
    addPointOfSaleProduct(3, QStringLiteral("SAME"), 7.0, 1.0, QDate(2026, 1, 1));
    addMovement(QStringLiteral("SAME"), 7, kToday);
    addPointOfSaleProduct(4, QStringLiteral("CANCELLED"), 0.0);
    addMovement(QStringLiteral("CANCELLED"), 4, kToday, "T");
    addMovement(QStringLiteral("CANCELLED"), 2, QDate(2020, 6, 1));
    addPointOfSaleProduct(5, QStringLiteral("NEGATIVE"), 1.0);
    addMovement(QStringLiteral("NEGATIVE"), 1, kEarlier);
    addMovement(QStringLiteral("NEGATIVE"), -3.5, kToday);
    addPointOfSaleProduct(6, QStringLiteral("HALF"), 0.0);
    addMovement(QStringLiteral("HALF"), 12.5, kToday);
    addPointOfSaleProduct(7, QStringLiteral("ANCIENT"), QVariant());
    addMovement(QStringLiteral("ANCIENT"), 9, QDate(1975, 5, 5));
    addPointOfSaleProduct(8, QStringLiteral("NONE_LEFT"), QVariant(), 4.0, QDate(2026, 1, 1));
    addMovement(QStringLiteral("NONE_LEFT"), 2.75, kEarlier);
    addMovement(QStringLiteral("NONE_LEFT"), -2.75, kToday);
    addMovement(QStringLiteral("ELSEWHERE"), 9, kToday);  // not in the point of sale

    runStock();

    // Each row is traced from the movements above. EMPTY: 10 + 5 = 15, and the previous quantity
    // takes the old NULL. CHANGED: 3 - 1 = 2, with 5 kept as previous. SAME: 7 equals 7, so the
    // row and its date are untouched. CANCELLED: 4 is cancelled, leaving 2. NEGATIVE: 1 - 3.5 =
    // -2.5. ANCIENT: a 1975 movement still counts. NONE_LEFT: 2.75 - 2.75 = 0 replaces NULL, and
    // its 4.0 previous becomes the old NULL.
    const QuantityCase cases[] = {
        {"no quantity yet", "EMPTY", 15.0, QVariant(), kToday},
        {"changed", "CHANGED", 2.0, 5.0, kToday},
        {"unchanged: untouched", "SAME", 7.0, 1.0, QDate(2026, 1, 1)},
        {"recent movement cancelled", "CANCELLED", 2.0, 0.0, kToday},
        {"negative total", "NEGATIVE", -2.5, 1.0, kToday},
        {"fractional total", "HALF", 12.5, 0.0, kToday},
        {"movement before 1980", "ANCIENT", 9.0, QVariant(), kToday},
        {"no quantity yet, recount 0", "NONE_LEFT", 0.0, QVariant(), kToday},
    };
    for (const QuantityCase& c : cases) {
        SCOPED_TRACE(c.name);
        const store::Record row = product(QString::fromLatin1(c.code));
        EXPECT_FALSE(row.isNull(QStringLiteral("QTD_ESTOQUE")));
        EXPECT_DOUBLE_EQ(row.number(QStringLiteral("QTD_ESTOQUE")), c.quantity.toDouble());
        EXPECT_EQ(row.isNull(QStringLiteral("QTD_ESTOQUE_ANTERIOR")), c.previous.isNull());
        EXPECT_DOUBLE_EQ(row.number(QStringLiteral("QTD_ESTOQUE_ANTERIOR")), c.previous.toDouble());
        EXPECT_EQ(row.dateTime(QStringLiteral("DATA_ESTOQUE")).date(), c.changed);
    }
    // ELSEWHERE has movements but no point-of-sale row. The count staying at 8 shows that the step
    // inserts no product.
    EXPECT_EQ(scalar(pointOfSale(), QStringLiteral("SELECT COUNT(*) FROM Produto")).toInt(), 8);
}

TEST_P(StockExportTest, AMovementRecordedLaterWithAnEarlierDateIsCounted) {
    addPointOfSaleProduct(1, QStringLiteral("A"), QVariant());
    addMovement(QStringLiteral("A"), 10, kToday);
    runStock();
    // A movement added after the first run but dated a year earlier still enters the second
    // recount: 10 - 4 = 6.
    addMovement(QStringLiteral("A"), -4, QDate(2025, 2, 1));
    runStock();
    EXPECT_DOUBLE_EQ(product(QStringLiteral("A")).number(QStringLiteral("QTD_ESTOQUE")), 6.0);
}

TEST_P(StockExportTest, UnchangedStockSendsNoUpdate) {
    for (int i = 0; i < 5; ++i) {
        addPointOfSaleProduct(i + 1, QStringLiteral("P%1").arg(i), QVariant());
        addMovement(QStringLiteral("P%1").arg(i), i + 0.25, kToday);
    }
    runStock();
    const QStringList before = snapshot(pointOfSale(), QStringLiteral("Produto"));
    StatementLog log;
    log.attach(pointOfSale());
    // The second run comes a day later. Since every recount matches, neither the quantity nor
    // DATA_ESTOQUE may move to the new day.
    clock.set(QDateTime(kToday.addDays(1), QTime(9, 0)));
    runStock();
    EXPECT_EQ(log.count(QStringLiteral("UPDATE")), 0);
    EXPECT_EQ(snapshot(pointOfSale(), QStringLiteral("Produto")), before);
}

TEST_P(StockExportTest, AStatementThePointOfSaleRefusesIsSkippedAndReportedAtTheEnd) {
    for (int i = 0; i < 3; ++i) {
        addPointOfSaleProduct(i + 1, QStringLiteral("P%1").arg(i), 0.0);
        addMovement(QStringLiteral("P%1").arg(i), 5, kToday);
    }
    StatementLog log;
    // The second product's statement fails, in its batch (the 2nd UPDATE)
    // and again alone (the 4th).
    log.failWhen = [&log](const QString& sql, int) {
        if (!sql.startsWith(QStringLiteral("UPDATE")))
            return false;
        const int updates = log.count(QStringLiteral("UPDATE"));
        return updates == 2 || updates == 4;
    };
    log.attach(pointOfSale());
    QString reported;
    try {
        runStock();
        ADD_FAILURE() << "the refused product was not reported";
    } catch (const store::DbError& error) {
        reported = error.message();
    }
    EXPECT_DOUBLE_EQ(product(QStringLiteral("P0")).number(QStringLiteral("QTD_ESTOQUE")), 5.0);
    EXPECT_DOUBLE_EQ(product(QStringLiteral("P1")).number(QStringLiteral("QTD_ESTOQUE")), 0.0);
    EXPECT_DOUBLE_EQ(product(QStringLiteral("P2")).number(QStringLiteral("QTD_ESTOQUE")), 5.0);
    // The report names the refused code and then, in parentheses, the text that failWhen's
    // simulated failure carries.
    EXPECT_TRUE(reported.contains(QStringLiteral("P1 (falha simulada)"))) << reported.toStdString();
    // Five UPDATEs in all: two in the batch before the refusal stopped it, then each of the three
    // products sent alone. P0 and P2 are written, and P1 keeps 0.0.
    EXPECT_EQ(log.count(QStringLiteral("UPDATE")), 5);
}

// The point of sale refuses one product for good (a trigger of its own):
// SQLite then rolls back the whole transaction, MariaDB the statement.
TEST_P(StockExportTest, AProductThePointOfSaleRefusesNeverStopsTheOthersAndFailsEveryRun) {
    // The trigger refuses B2 with Refusal::Transaction, so on SQLite the refusal undoes the whole
    // transaction, not just B2's statement.
    for (const QString& statement : test::refusingTrigger(
             pointOfSale(), QStringLiteral("TR_Recusa"), QStringLiteral("UPDATE ON Produto"),
             QStringLiteral("NEW.CODIGO_INTERNO = 'B2'"), QStringLiteral("estoque recusado"),
             test::Refusal::Transaction))
        run(pointOfSale(), statement);
    const struct {
        const char* code;
        double quantity;
    } products[] = {{"A1", 3.25}, {"B2", 7.5}, {"C3", -1.75}, {"D4", 11.0}};
    qint64 id = 0;
    for (const auto& p : products) {
        addPointOfSaleProduct(++id, QString::fromLatin1(p.code), 0.5);
        addMovement(QString::fromLatin1(p.code), p.quantity, kToday);
    }

    // Two runs in a row: the refusal is reported again each time, and A1, C3 and D4 keep their
    // recounts instead of being lost to B2's rollback.
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        try {
            runStock();
            ADD_FAILURE() << "the refused product was not reported";
        } catch (const store::DbError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("B2"))) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QStringLiteral("estoque recusado")))
                << error.message().toStdString();
            EXPECT_FALSE(error.message().contains(QStringLiteral("A1"))) << error.message().toStdString();
        }
        for (const auto& p : products) {
            SCOPED_TRACE(p.code);
            const store::Record row = product(QString::fromLatin1(p.code));
            const bool refused = QString::fromLatin1(p.code) == u"B2";
            EXPECT_DOUBLE_EQ(row.number(QStringLiteral("QTD_ESTOQUE")), refused ? 0.5 : p.quantity);
            // A written product gets its DATA_ESTOQUE. B2, never written, keeps NULL there and its
            // starting 0.5.
            EXPECT_EQ(row.isNull(QStringLiteral("DATA_ESTOQUE")), refused);
        }
    }

    // Mended, the product takes its quantity and the run completes.
    run(pointOfSale(), QStringLiteral("DROP TRIGGER TR_Recusa"));
    // Once the trigger is dropped, the run completes without throwing and B2 takes its 7.5.
    runStock();
    EXPECT_DOUBLE_EQ(product(QStringLiteral("B2")).number(QStringLiteral("QTD_ESTOQUE")), 7.5);
}

// The point of sale's connection killed by the server before each of its
// statements in turn, while a refused product sends the run through its
// one-product-at-a-time pass: the step fails at once with the lost
// connection, never reporting the products it could not reach as refused, and
// the next tick's run writes every product but the refused one.
TEST_P(StockExportTest, AConnectionKilledAtAnyStatementFailsTheStepAndTheNextTickWritesTheRest) {
    if (!test::traits(GetParam()).hasServerConnections)
        GTEST_SKIP() << "a server connection";
    run(pointOfSale(),
        QStringLiteral("CREATE TRIGGER TR_Recusa BEFORE UPDATE ON Produto FOR EACH ROW BEGIN "
                       "IF NEW.CODIGO_INTERNO = 'R3' THEN "
                       "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'estoque recusado'; END IF; END"));
    const struct {
        const char* code;
        double quantity;
    } products[] = {{"K7", 4.25}, {"M1", -2.5}, {"R3", 9.75}, {"A9", 13.0}, {"C4", 0.125}};
    // The IDs are 43, 46, 49, 52 and 55, stepped by three.
    qint64 id = 40;
    for (const auto& p : products) {
        addPointOfSaleProduct(id += 3, QString::fromLatin1(p.code), 1.5);
        addMovement(QString::fromLatin1(p.code), p.quantity, kToday);
    }
    // Puts every product but R3 back to its starting 1.5 with no stamp, so each kill point starts
    // from the same rows. R3 never changes while the trigger stands.
    const auto restore = [&] {
        run(pointOfSale(),
            QStringLiteral("UPDATE Produto SET QTD_ESTOQUE = 1.5, QTD_ESTOQUE_ANTERIOR = NULL, "
                           "DATA_ESTOQUE = NULL WHERE CODIGO_INTERNO <> 'R3'"));
    };
    const auto expectWritten = [&] {
        for (const auto& p : products) {
            SCOPED_TRACE(p.code);
            const bool refused = QString::fromLatin1(p.code) == u"R3";
            EXPECT_DOUBLE_EQ(product(QString::fromLatin1(p.code)).number(QStringLiteral("QTD_ESTOQUE")),
                             refused ? 1.5 : p.quantity);
        }
    };
    const auto runFresh = [&] {
        StockExport fresh;
        runStep(fresh);
    };

    test::ConnectionKiller killer;
    int statements = 0;
    {
        test::StatementLog counting;
        counting.attach(pointOfSale(), test::StatementLog::Threads::Attaching);
        // A clean run to count the point of sale's statements. It throws ItemsLeftOut because of
        // R3, and it leaves the other four written.
        EXPECT_THROW(runFresh(), sync::ItemsLeftOut);
        pointOfSale().setStatementHook({});
        statements = counting.size();
    }
    expectWritten();
    // More than two statements per product, because the refusal forces the one-product-at-a-time
    // pass after the joint attempt.
    ASSERT_GT(statements, 2 * std::size(products));

    // For each n, the connection dies before statement n. The step must fail with a Connection
    // error, not ItemsLeftOut, and the following fresh run must again write all but R3.
    for (int n = 0; n < statements; ++n) {
        const std::string where = "killed before statement " + std::to_string(n);
        SCOPED_TRACE(where);
        restore();
        test::StatementLog killing;
        killer.killBeforeStatement(killing, pointOfSale(), n);
        try {
            runFresh();
            ADD_FAILURE() << "the run completed";
        } catch (const sync::ItemsLeftOut& error) {
            ADD_FAILURE() << "the lost connection was reported as products left out: " << error.what();
        } catch (const store::DbError& error) {
            EXPECT_EQ(error.kind(), store::ErrorKind::Connection) << error.what();
            EXPECT_TRUE(error.message().contains(QStringLiteral("PAF"))) << error.what();
        }
        pointOfSale().setStatementHook({});
        EXPECT_TRUE(pointOfSale().isLost());
        pointOfSale().closeIfLost();  // what the cycle does at the next tick
        EXPECT_THROW(runFresh(), sync::ItemsLeftOut);
        expectWritten();
        // Stops at the first kill point that fails, so a single fault does not repeat its messages
        // for every later statement.
        if (HasFailure())
            return;
    }
}

// Enough products for the quantities to go together where the point of sale
// takes them in one statement; every fourth one already holds its recount.
struct ManyProducts {
    // 37 more than kQuantitiesWrittenTogether, so the run exceeds that count.
    static constexpr int kCount = static_cast<int>(kQuantitiesWrittenTogether) + 37;

    // Scatters the codes so that insert order differs from code order. For example, with kCount
    // above 21, i = 3 gives "Q021".
    static QString code(int i) { return QStringLiteral("Q%1").arg(i * 7 % kCount, 3, 10, QChar(u'0')); }
    // For example, i = 0 gives -41.75, i = 2 gives -39.25 and i = 34 gives 0.75, so the recounts
    // span negatives, zero-adjacent values and fractions.
    static double recount(int i) { return i * 1.25 - 41.75; }
    static bool holdsRecount(int i) { return i % 4 == 0; }
    // Every fourth product already holds its recount. Those with i % 4 == 1 start at NULL, and the
    // rest start at i * 0.5 + 3, for example 4.0 for i = 2.
    static QVariant onHand(int i) {
        if (holdsRecount(i))
            return recount(i);
        return i % 4 == 1 ? QVariant() : QVariant(i * 0.5 + 3.0);
    }
};

// How many statements wrote every quantity at once.
int joinedUpdates(const StatementLog& log) {
    return log.count(QStringLiteral("UPDATE Produto JOIN"));
}

TEST_P(StockExportTest, ManyQuantitiesAreWrittenTogetherExactlyWhereTheyDiffer) {
    const QDate before(2026, 2, 9);
    for (int i = 0; i < ManyProducts::kCount; ++i) {
        addPointOfSaleProduct(i + 1, ManyProducts::code(i), ManyProducts::onHand(i), 0.75, before);
        // recount + 2 earlier, then -2 today, so the sum is exactly recount(i).
        addMovement(ManyProducts::code(i), ManyProducts::recount(i) + 2.0, kEarlier);
        addMovement(ManyProducts::code(i), -2.0, kToday);
    }
    // Two codes alike but for letter case: only the one recounted changes.
    addPointOfSaleProduct(900, QStringLiteral("Mixto"), 1.0, 0.75, before);
    // Only "MIXTO" has a movement. "Mixto" must keep its 1.0 and old date, so the step matches
    // codes by exact case.
    addPointOfSaleProduct(901, QStringLiteral("MIXTO"), 2.0, 0.75, before);
    addMovement(QStringLiteral("MIXTO"), 8.5, kToday);
    StatementLog log;
    log.attach(pointOfSale());

    runStock();

    for (int i = 0; i < ManyProducts::kCount; ++i) {
        SCOPED_TRACE(ManyProducts::code(i).toStdString());
        const store::Record row = product(ManyProducts::code(i));
        EXPECT_DOUBLE_EQ(row.number(QStringLiteral("QTD_ESTOQUE")), ManyProducts::recount(i));
        const bool written = !ManyProducts::holdsRecount(i);
        // A written product's previous quantity is what it held before, NULL included. An
        // untouched one keeps the 0.75 it was given.
        const QVariant previous = written ? ManyProducts::onHand(i) : QVariant(0.75);
        EXPECT_EQ(row.isNull(QStringLiteral("QTD_ESTOQUE_ANTERIOR")), previous.isNull());
        EXPECT_DOUBLE_EQ(row.number(QStringLiteral("QTD_ESTOQUE_ANTERIOR")), previous.toDouble());
        EXPECT_EQ(row.dateTime(QStringLiteral("DATA_ESTOQUE")).date(), written ? kToday : before);
    }
    const QList<store::Record> mixed =
        rows(pointOfSale(),
             QStringLiteral("SELECT ID, QTD_ESTOQUE, DATA_ESTOQUE FROM Produto WHERE ID >= 900 ORDER BY ID"));
    ASSERT_EQ(mixed.size(), 2);
    EXPECT_DOUBLE_EQ(mixed[0].number(QStringLiteral("QTD_ESTOQUE")), 1.0);
    EXPECT_EQ(mixed[0].dateTime(QStringLiteral("DATA_ESTOQUE")).date(), before);
    EXPECT_DOUBLE_EQ(mixed[1].number(QStringLiteral("QTD_ESTOQUE")), 8.5);

    store::ConnectionUse open(pointOfSale());
    // On dialects that update through a join to session tables, every changed quantity, the MIXTO
    // one included, goes in the single joined UPDATE and in no other. Elsewhere no joined
    // statement may appear.
    if (pointOfSale().dialect().updatesJoinedToSessionTables()) {
        EXPECT_EQ(joinedUpdates(log), 1);
        EXPECT_EQ(log.count(QStringLiteral("UPDATE")), 1);
    } else {
        EXPECT_EQ(joinedUpdates(log), 0);
    }
}

// One product refused (a trigger of the point of sale's) fails the statement
// that writes them all, and it leaves every quantity as it was, none half
// written: with every one-product statement failing as well, no product
// changes. The step names them all as refused.
TEST_P(StockExportTest, ARefusedProductLeavesTheQuantitiesWrittenTogetherAsTheyWere) {
    for (const QString& statement : test::refusingTrigger(
             pointOfSale(), QStringLiteral("TR_Recusa"), QStringLiteral("UPDATE ON Produto"),
             QStringLiteral("NEW.CODIGO_INTERNO = 'Z99'"), QStringLiteral("estoque recusado")))
        run(pointOfSale(), statement);
    for (int i = 0; i < ManyProducts::kCount; ++i) {
        addPointOfSaleProduct(i + 1, ManyProducts::code(i), 0.5);
        addMovement(ManyProducts::code(i), ManyProducts::recount(i), kToday);
    }
    addPointOfSaleProduct(999, QStringLiteral("Z99"), 0.5);
    addMovement(QStringLiteral("Z99"), 6.25, kToday);
    StatementLog log;
    // Fails only the one-product statements. The joined statement starts "UPDATE Produto JOIN" and
    // is refused by Z99's trigger instead, so no path can write anything.
    log.failWhen = [](const QString& sql, int) {
        return sql.startsWith(QStringLiteral("UPDATE Produto SET"));
    };
    log.attach(pointOfSale());

    EXPECT_THROW(runStock(), sync::ItemsLeftOut);

    // No product moved from 0.5 or got a stamp: the joined statement left nothing half written.
    EXPECT_EQ(scalar(pointOfSale(), QStringLiteral("SELECT COUNT(*) FROM Produto WHERE QTD_ESTOQUE <> 0.5 "
                                                   "OR DATA_ESTOQUE IS NOT NULL"))
                  .toInt(),
              0);
    store::ConnectionUse open(pointOfSale());
    if (pointOfSale().dialect().updatesJoinedToSessionTables())
        EXPECT_EQ(joinedUpdates(log), 1);

    // The trigger and the failures gone, the next run writes them all.
    pointOfSale().setStatementHook({});
    run(pointOfSale(), QStringLiteral("DROP TRIGGER TR_Recusa"));
    StatementLog again;
    again.attach(pointOfSale());
    runStock();
    EXPECT_DOUBLE_EQ(product(QStringLiteral("Z99")).number(QStringLiteral("QTD_ESTOQUE")), 6.25);
    // recount(5) is 6.25 - 41.75 = -35.5, one of the many products that were written together this
    // time.
    EXPECT_DOUBLE_EQ(product(ManyProducts::code(5)).number(QStringLiteral("QTD_ESTOQUE")),
                     ManyProducts::recount(5));
    if (pointOfSale().dialect().updatesJoinedToSessionTables())
        EXPECT_EQ(again.count(QStringLiteral("UPDATE")), 1);
}

// The point of sale's connection killed before each of its statements in
// turn while the quantities go together: the step fails at once with the lost
// connection, and every product holds either its old quantity or its
// recount, never anything else; the next tick's run writes every one.
TEST_P(StockExportTest,
       AConnectionKilledWhileTheQuantitiesGoTogetherLeavesEachWholeAndTheNextTickWritesThem) {
    if (!test::traits(GetParam()).hasServerConnections)
        GTEST_SKIP() << "a server connection";
    for (int i = 0; i < ManyProducts::kCount; ++i) {
        addPointOfSaleProduct(i + 1, ManyProducts::code(i), 0.5);
        addMovement(ManyProducts::code(i), ManyProducts::recount(i), kToday);
    }
    // Puts every product back to 0.5 with no stamp before each kill point.
    const auto restore = [&] {
        run(pointOfSale(),
            QStringLiteral("UPDATE Produto SET QTD_ESTOQUE = 0.5, QTD_ESTOQUE_ANTERIOR = NULL, "
                           "DATA_ESTOQUE = NULL"));
    };
    const auto writtenCount = [&] {
        return scalar(pointOfSale(),
                      QStringLiteral("SELECT COUNT(*) FROM Produto WHERE DATA_ESTOQUE IS NOT NULL"))
            .toInt();
    };
    // Judges each product by its stamp. Without one, it must hold the old 0.5. With one, it must
    // hold exactly its recount, never a mix.
    const auto expectEachWhole = [&] {
        for (int i = 0; i < ManyProducts::kCount; ++i) {
            const store::Record row = product(ManyProducts::code(i));
            const double quantity = row.number(QStringLiteral("QTD_ESTOQUE"));
            if (row.isNull(QStringLiteral("DATA_ESTOQUE")))
                EXPECT_DOUBLE_EQ(quantity, 0.5) << ManyProducts::code(i).toStdString();
            else
                EXPECT_DOUBLE_EQ(quantity, ManyProducts::recount(i)) << ManyProducts::code(i).toStdString();
        }
    };
    const auto runFresh = [&] {
        StockExport fresh;
        runStep(fresh);
    };

    int statements = 0;
    {
        test::StatementLog counting;
        counting.attach(pointOfSale(), test::StatementLog::Threads::Attaching);
        runFresh();
        pointOfSale().setStatementHook({});
        statements = counting.size();
        // A clean run takes at least five statements: the session table made, loaded, joined and
        // dropped. The joined UPDATE appears once among them.
        EXPECT_EQ(joinedUpdates(counting), 1);
    }
    EXPECT_EQ(writtenCount(), ManyProducts::kCount);
    ASSERT_GE(statements, 5);  // the session's table made, loaded, joined, dropped

    test::ConnectionKiller killer;
    for (int n = 0; n < statements; ++n) {
        const std::string where = "killed before statement " + std::to_string(n);
        SCOPED_TRACE(where);
        restore();
        test::StatementLog killing;
        killer.killBeforeStatement(killing, pointOfSale(), n);
        try {
            runFresh();
            ADD_FAILURE() << "the run completed";
        } catch (const store::DbError& error) {
            EXPECT_EQ(error.kind(), store::ErrorKind::Connection) << error.what();
        }
        pointOfSale().setStatementHook({});
        pointOfSale().closeIfLost();  // what the cycle does at the next tick
        // After the lost connection, each product is whole. Then a fresh run must stamp all kCount
        // of them.
        expectEachWhole();
        runFresh();
        EXPECT_EQ(writtenCount(), ManyProducts::kCount);
        expectEachWhole();
        if (HasFailure())
            return;
    }
}

TEST_P(StockExportTest, Installation543ReadsAndWritesNothing) {
    addPointOfSaleProduct(1, QStringLiteral("A"), QVariant());
    addMovement(QStringLiteral("A"), 10, kToday);
    // With NFECF set to 543, the step must issue no statement on either connection and leave A's
    // quantity NULL.
    NFECF = 543;
    StatementLog backOfficeLog, pointOfSaleLog;
    backOfficeLog.attach(backOffice());
    pointOfSaleLog.attach(pointOfSale());
    runStock();
    EXPECT_TRUE(backOfficeLog.statements().isEmpty());
    EXPECT_TRUE(pointOfSaleLog.statements().isEmpty());
    EXPECT_TRUE(product(QStringLiteral("A")).isNull(QStringLiteral("QTD_ESTOQUE")));
}

// A run lasts 25 seconds when the clock moves 25 seconds between its two
// readings.
TEST_P(StockExportTest, AfterASlowRunOnlyEvery22ndCallRecounts) {
    addPointOfSaleProduct(1, QStringLiteral("A"), QVariant());
    addMovement(QStringLiteral("A"), 10, kToday);
    StatementLog log;
    log.attach(backOffice());
    clock.setPace(25);
    QList<int> running;
    // Every run lasts 25 seconds. The recounts fall on calls 1, 22, 44 and 66: after each slow
    // run, the next 21 calls skip.
    for (int call = 1; call <= 66; ++call) {
        const int before = recounts(log);
        runStock();
        if (recounts(log) > before)
            running << call;
    }
    EXPECT_EQ(running, (QList<int>{1, 22, 44, 66}));

    // A fast run ends the throttle: from then on every call recounts.
    clock.setPace(0);
    // Call 66 was slow, so calls 67 to 87 still skip and the count stays at 4.
    for (int call = 67; call <= 87; ++call)
        runStock();
    EXPECT_EQ(recounts(log), 4);  // the 88th call is the next to run
    // Call 88 recounts and is fast, which ends the throttle, so 89 and 90 recount as well: 4 + 3 =
    // 7.
    for (int call = 88; call <= 90; ++call)
        runStock();
    EXPECT_EQ(recounts(log), 7);
}

TEST_P(StockExportTest, FirstCallOfAFreshStepRunsWhatEverTheLastOneDid) {
    addPointOfSaleProduct(1, QStringLiteral("A"), QVariant());
    addMovement(QStringLiteral("A"), 10, kToday);
    clock.setPace(25);
    runStock();
    // The throttle lives in the step instance. A new one recounts on its first call even right
    // after a slow run, restoring A's 10 after the UPDATE wiped it.
    StockExport restarted;
    run(pointOfSale(), QStringLiteral("UPDATE Produto SET QTD_ESTOQUE = NULL"));
    runStep(restarted);
    EXPECT_DOUBLE_EQ(product(QStringLiteral("A")).number(QStringLiteral("QTD_ESTOQUE")), 10.0);
}

ZELVAR_INSTANTIATE_FOR_BACK_OFFICES(StockExportTest);

}  // namespace
}  // namespace zelvar::exporting::testing
