// A store whose back office is a folder of Paradox tables (type Standard):
// the steps that only read it write the point of sale and the counter
// exactly as they do from the same back office on a database engine, and the
// steps that write it leave the rows they leave on an engine.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/schema_upgrade.h"
#include "app/step_registry.h"
#include "demo/generator.h"
#include "sales/sales_step.h"
#include "store/paradox/create/sqlite_copy.h"
#include "store/query.h"
#include "support/step_harness.h"

namespace zelvar::app::testing {
namespace {

using test::Engine;

// The tables the read-only steps write, and each one's key order.
const struct {
    bool counter;
    const char* table;
    const char* orderBy;
} kWritten[] = {
    {false, "ECF_Empresa", "1"},
    {false, "ECF_Funcionario", "ID"},
    {false, "ECF_Operador", "ID"},
    {false, "Produto", "ID"},
    {false, "Cliente", "ID"},
    {true, "Empresa", "1"},
    {true, "Usuario", "ID"},
    {true, "Produto", "ID"},
    {true, "Pessoa", "ID"},
    {true, "Pre_Venda_Cabecalho", "ID"},
    {true, "Pre_Venda_Detalhe", "ID"},
};

const StepId kReadingSteps[] = {StepId::Empresa, StepId::Usuarios, StepId::Vendedor, StepId::Produtos,
                                StepId::Estoque, StepId::Clientes, StepId::Prevendas};

// Table: its rows, each as "column=value ...", sorted. The keys the targets
// number (ID, ID_...) are left out: rows a selection gives in no stated
// order (clients) get their numbers in the order the engine gives them.
using Contents = QMap<QString, QStringList>;

bool numberedKey(const QString& column) {
    return column.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0 ||
           column.startsWith(QStringLiteral("ID_"), Qt::CaseInsensitive);
}

class StandardBackOffice : public test::StepTest {
protected:
    StandardBackOffice() : StepTest(QDateTime(QDate::currentDate(), QTime(18, 0))) {}

    // A demo installation on the test's engine, its back office's new rows
    // stamped as the back office program stamps them.
    void demoInstallation() {
        freshDatabases();
        fill(db());
        upgradePointOfSaleSchema(db());
        upgradeCounterSchema(db());
    }
    void fill(store::Databases& databases) {
        demo::Scale scale;
        scale.now = clock.now().addSecs(-3600);  // the same data in every installation of the test
        demo::generate(demo::Target{databases.confeccao, databases.paf, databases.balcao}, scale);
        for (const char* table : {"Cad_Empresa", "Cad_Produtos", "Cad_Clientes", "Cad_Vendedor", "Splash"})
            store::Query::execute(
                databases.confeccao,
                QStringLiteral("UPDATE %1 SET Sincronizacao = :Stamp WHERE Sincronizacao IS NULL").arg(table),
                {{QStringLiteral("Stamp"), clock.now().addDays(-2)}});
    }
    // The same demo back office as a folder of Paradox tables.
    void writeParadoxBackOffice() {
        test::ScratchDatabases source(Engine::Sqlite, test::ScratchDatabases::Schema::Installation);
        fill(source.databases());
        store::ConnectionUse use(source.confeccao());
        store::paradox::create::copyTables(source.confeccao().database(), folder_.path());
    }
    void useParadoxBackOffice() {
        store::Connection& backOffice = db().confeccao;
        backOffice.close();
        backOffice.setAlias({});
        backOffice.setDriver(QStringLiteral("STANDARD"));
        backOffice.setParams({QStringLiteral("PATH=") + folder_.path()});
    }
    void runReadingSteps() {
        for (const StepId id : kReadingSteps) {
            SCOPED_TRACE(stepName(id).toStdString());
            runStep(*makeStep(id));
        }
    }
    Contents written() {
        Contents contents;
        for (const auto& w : kWritten) {
            store::Connection& connection = w.counter ? db().balcao : db().paf;
            for (const store::Record& row :
                 test::rowsOf(connection, QString::fromLatin1(w.table), QString::fromLatin1(w.orderBy))) {
                QStringList values;
                for (int i = 0; i < row.qtRecord().count(); ++i)
                    if (!numberedKey(row.qtRecord().fieldName(i)))
                        values << row.qtRecord().fieldName(i) + u'=' + row.qtRecord().value(i).toString();
                contents[QString::fromLatin1(w.counter ? "balcao." : "paf.") + w.table] << values.join(u' ');
            }
        }
        for (QStringList& rows : contents)
            rows.sort();
        return contents;
    }

    QTemporaryDir folder_;
};

TEST_P(StandardBackOffice, ReadingStepsWriteWhatTheyWriteFromAnEngine) {
    demoInstallation();
    runReadingSteps();
    const Contents fromEngine = written();
    ASSERT_GT(fromEngine.value(QStringLiteral("paf.Produto")).size(), 20);
    ASSERT_GT(fromEngine.value(QStringLiteral("balcao.Pre_Venda_Detalhe")).size(), 5);

    writeParadoxBackOffice();
    demoInstallation();
    useParadoxBackOffice();
    runReadingSteps();
    const Contents fromFolder = written();
    for (auto it = fromEngine.constBegin(); it != fromEngine.constEnd(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QStringList folderRows = fromFolder.value(it.key());
        EXPECT_EQ(folderRows.size(), it.value().size());
        for (qsizetype i = 0; i < std::min(folderRows.size(), it.value().size()); ++i)
            EXPECT_EQ(folderRows.at(i).toStdString(), it.value().at(i).toStdString());
    }

    // A second run finds nothing changed and writes nothing.
    runReadingSteps();
    EXPECT_EQ(written(), fromFolder);
}

// A value as both kinds of back office can be compared: the folder keeps
// whole numbers and dates in its own types, and cannot tell an empty text
// from NULL.
QString comparable(const QVariant& value) {
    if (value.isNull())
        return {};
    const QString text = value.toString();
    bool number = false;
    const double asNumber = text.toDouble(&number);
    if (number)
        return QString::number(asNumber, 'g', 15);
    const QDateTime moment = QDateTime::fromString(QString(text).replace(u' ', u'T'), Qt::ISODateWithMs);
    if (moment.isValid())
        return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return text;
}

// The back office's tables the cycle writes, every row as "column=value ...",
// sorted.
Contents backOfficeRows(store::Connection& backOffice) {
    store::ConnectionUse use(backOffice);
    Contents contents;
    for (const char* table :
         {"Estoque", "Faturamento", "CAReceber", "Numeracao", "CupomImportadoDorvak", "Pedidos",
          "MovimentoPedidos", "CARPedidos", "PDV", "PDV60Mestre", "PDV60Analitico", "Cad_Produtos",
          "Cad_Clientes", "Cad_Vendedor", "Splash", "Cad_Empresa"}) {
        if (!backOffice.dialect().readTable(backOffice, QString::fromLatin1(table)).exists())
            continue;  // the import record, before the first import
        for (const store::Record& row :
             test::rows(backOffice, QStringLiteral("SELECT * FROM %1").arg(table))) {
            QStringList values;
            for (int i = 0; i < row.qtRecord().count(); ++i)
                values << row.qtRecord().fieldName(i) + u'=' + comparable(row.qtRecord().value(i));
            values.sort();  // a keyed table's key fields come first in the folder
            contents[QString::fromLatin1(table)] << values.join(u' ');
        }
    }
    for (QStringList& rows : contents)
        rows.sort();
    return contents;
}

// The whole cycle, the sales import included, leaves in the folder the rows
// it leaves in the same back office on an engine, and the point of sale and
// the counter as they are then.
TEST_P(StandardBackOffice, TheWholeCycleWritesTheFolderAsItWritesAnEngine) {
    demoInstallation();
    for (const StepId id : kAllSteps)
        runStep(*makeStep(id));
    const Contents engineBackOffice = backOfficeRows(db().confeccao);
    const Contents engineTargets = written();
    ASSERT_GT(engineBackOffice.value(QStringLiteral("CupomImportadoDorvak")).size(), 5);
    ASSERT_GT(engineBackOffice.value(QStringLiteral("CAReceber")).size(), 5);

    writeParadoxBackOffice();
    demoInstallation();
    useParadoxBackOffice();
    for (const StepId id : kAllSteps) {
        SCOPED_TRACE(stepName(id).toStdString());
        runStep(*makeStep(id));
    }
    const Contents folderBackOffice = backOfficeRows(db().confeccao);
    for (auto it = engineBackOffice.constBegin(); it != engineBackOffice.constEnd(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QStringList folderRows = folderBackOffice.value(it.key());
        EXPECT_EQ(folderRows.size(), it.value().size());
        for (qsizetype i = 0; i < std::min(folderRows.size(), it.value().size()); ++i)
            EXPECT_EQ(folderRows.at(i).toStdString(), it.value().at(i).toStdString());
    }
    EXPECT_EQ(written(), engineTargets);

    // The next cycle finds nothing to do.
    for (const StepId id : kAllSteps)
        runStep(*makeStep(id));
    EXPECT_EQ(backOfficeRows(db().confeccao), folderBackOffice);
}

// While the back office program is in the folder (its lock files are
// there), the sales import writes nothing, leaves every receipt waiting and
// ends the step; once it has left, the next run imports them.
TEST_P(StandardBackOffice, TheSalesStepWaitsWhileTheBackOfficeProgramIsInTheFolder) {
    writeParadoxBackOffice();
    demoInstallation();
    useParadoxBackOffice();
    const auto waiting = [&] {
        return test::rows(db().paf,
                          QStringLiteral("SELECT ID FROM ECF_Venda_Cabecalho WHERE Sincronizado IS NULL "
                                         "ORDER BY ID"))
            .size();
    };
    const qsizetype before = waiting();
    ASSERT_GT(before, 0);
    const Contents backOffice = backOfficeRows(db().confeccao);
    QFile lock(QDir(folder_.path()).filePath(QStringLiteral("PDOXUSRS.LCK")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    sales::SalesStep step;
    try {
        runStep(step);
        ADD_FAILURE() << "the step wrote while the back office program was in the folder";
    } catch (const store::DbError& e) {
        EXPECT_EQ(e.kind(), store::ErrorKind::Connection) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("PDOXUSRS.LCK"))) << e.message().toStdString();
    }
    EXPECT_EQ(waiting(), before);
    EXPECT_EQ(backOfficeRows(db().confeccao), backOffice);

    ASSERT_TRUE(lock.remove());
    runStep(step);
    EXPECT_EQ(waiting(), 0);
}

// The back-office tables the reading steps stamp.
const char* const kStampedTables[] = {"Cad_Empresa", "Splash", "Cad_Vendedor", "Cad_Produtos",
                                      "Cad_Clientes"};

void unstampEveryRow(store::Connection& backOffice) {
    for (const char* table : kStampedTables)
        test::rows(backOffice, QStringLiteral("UPDATE %1 SET Sincronizacao = NULL").arg(table));
}

// Tables the writer refuses whatever the change (here: a secondary index of
// the back office program, which this version does not keep) are not
// stamped: the steps copy their rows without a stamp as changed, as a run on
// an engine copies them, and end with a failure naming the index, at every
// run, keeping no other step from running. Once the table can be written,
// the next run stamps it and ends well.
TEST_P(StandardBackOffice, TablesItCannotWriteAreCopiedUnstampedAndTheStepsSaySo) {
    demoInstallation();
    unstampEveryRow(db().confeccao);
    runReadingSteps();
    const Contents fromEngine = written();

    writeParadoxBackOffice();
    demoInstallation();
    useParadoxBackOffice();
    unstampEveryRow(db().confeccao);
    QStringList indexes;
    for (const char* table : kStampedTables) {
        indexes << QDir(folder_.path()).filePath(QString::fromLatin1(table) + QStringLiteral(".X05"));
        QFile index(indexes.last());
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    }
    const Contents backOffice = backOfficeRows(db().confeccao);
    for (int run = 0; run < 2; ++run) {
        QStringList failed;
        for (const StepId id : kReadingSteps) {
            try {
                runStep(*makeStep(id));
            } catch (const sync::ItemsLeftOut& e) {
                failed << stepName(id);
                EXPECT_TRUE(e.message().contains(QStringLiteral(".X05"))) << e.message().toStdString();
            }
        }
        EXPECT_EQ(failed.size(), 5) << failed.join(u',').toStdString();
        EXPECT_EQ(backOfficeRows(db().confeccao), backOffice) << "nothing is written to the folder";
        if (run > 0)
            continue;  // the rows go again, as rows changed since (see the products' rewrites)
        const Contents fromFolder = written();
        for (auto it = fromEngine.constBegin(); it != fromEngine.constEnd(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            EXPECT_EQ(fromFolder.value(it.key()).size(), it.value().size());
            for (qsizetype i = 0; i < std::min(fromFolder.value(it.key()).size(), it.value().size()); ++i)
                EXPECT_EQ(fromFolder.value(it.key()).at(i).toStdString(), it.value().at(i).toStdString());
        }
    }

    for (const QString& index : std::as_const(indexes))
        ASSERT_TRUE(QFile::remove(index));
    runReadingSteps();
    for (const char* table : kStampedTables) {
        SCOPED_TRACE(table);
        EXPECT_TRUE(test::rows(db().confeccao,
                               QStringLiteral("SELECT * FROM %1 WHERE Sincronizacao IS NULL").arg(table))
                        .isEmpty());
    }
    const Contents settled = written();
    runReadingSteps();
    EXPECT_EQ(written(), settled) << "stamped rows are not copied again";
}

ZELVAR_INSTANTIATE_FOR_ENGINES(StandardBackOffice);

}  // namespace
}  // namespace zelvar::app::testing
