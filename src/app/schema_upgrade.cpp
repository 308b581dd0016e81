/*
 * Adds the columns and indexes the synchronizer needs to the counter and point-of-sale databases,
 * one statement at a time. A database error on a statement is ignored so the rest still run. It
 * can also list, without changing anything, which of those columns are missing. It does this by
 * reading each table's catalogue and taking the table and column from the ALTER TABLE text itself.
 */
#include "app/schema_upgrade.h"

#include "store/error.h"
#include "store/query.h"

namespace zelvar::app {

namespace {

// Each entry must keep the form "ALTER TABLE table ADD column type": addedColumn reads words 3 and
// 5 of it to check for the column.
const char* const kCounterStatements[] = {
    "ALTER TABLE Pessoa ADD ClienteDorvak Varchar(5)",
    "ALTER TABLE Pessoa ADD SincronizacaoDorvak DateTime",
    "ALTER TABLE Pre_Venda_Cabecalho ADD PreVendaDorvak Varchar(6)",
    "ALTER TABLE Pre_Venda_Cabecalho ADD SincronizacaoDorvak DateTime",
    "ALTER TABLE Pre_Venda_Detalhe ADD PreVendaDorvak Integer",
    "ALTER TABLE Pre_Venda_Detalhe ADD Lote Varchar(20)",
    "ALTER TABLE Pre_Venda_Detalhe ADD SincronizacaoDorvak DateTime",
};

// Our own addition: the pre-sales and clients steps look rows up by the keys
// and stamps above, which a table of tens of thousands of lines must not
// scan for each.
const char* const kCounterIndexes[] = {
    "CREATE INDEX IX_Pessoa_ClienteDorvak ON Pessoa (ClienteDorvak)",
    "CREATE INDEX IX_Pre_Venda_Cabecalho_SincDorvak ON Pre_Venda_Cabecalho (SincronizacaoDorvak)",
    "CREATE INDEX IX_Pre_Venda_Detalhe_PreVendaDorvak ON Pre_Venda_Detalhe (PreVendaDorvak)",
    "CREATE INDEX IX_Pre_Venda_Detalhe_SincDorvak ON Pre_Venda_Detalhe (SincronizacaoDorvak)",
};

// The last entry mixes letter case ("ALTER Table ... Add"); addedColumn goes by word position
// only, so it reads it all the same.
const char* const kPointOfSaleStatements[] = {
    "ALTER TABLE ECF_Funcionario ADD SincronizacaoDorvak DateTime",
    "ALTER TABLE ECF_Operador ADD SincronizacaoDorvak DateTime",
    "ALTER TABLE ecf_venda_detalhe ADD SincronizacaoCancelado Varchar(1)",
    "ALTER Table ECF_tipo_Pagamento Add CodigoDorvak Varchar(2)",
};

template <std::size_t N>
void runSwallowingErrors(store::Connection& connection, const char* const (&statements)[N]) {
    for (const char* statement : statements) {
        try {
            store::Query::execute(connection, QString::fromUtf8(statement));
        } catch (const store::DbError&) {
            // Usually the column exists already; the next statement runs all the same.
        }
    }
    // Runs after the statements, so later catalogue reads on this connection can see the columns
    // just added.
    connection.forgetCatalogue();
}

// The table and column of "ALTER TABLE t ADD c type", in any letter case.
std::pair<QString, QString> addedColumn(const char* statement) {
    // For "ALTER TABLE Pessoa ADD Lote Varchar(20)" the words are ALTER, TABLE, Pessoa, ADD, Lote,
    // ...; indexes 2 and 4 give Pessoa and Lote. A shorter statement gives empty strings through
    // value().
    const QStringList words = QString::fromUtf8(statement).split(u' ', Qt::SkipEmptyParts);
    return {words.value(2), words.value(4)};
}

template <std::size_t N>
void findMissing(store::Connection& connection, const char* const (&statements)[N], QStringList& missing) {
    for (const char* statement : statements) {
        const auto [table, column] = addedColumn(statement);
        // A missing column is listed with its database, for example "Pessoa.Lote (name)"; a
        // catalogue read error propagates to the caller.
        if (!connection.dialect().readTable(connection, table).column(column))
            missing << QStringLiteral("%1.%2 (%3)").arg(table, column, connection.databaseName());
    }
}

}  // namespace

QStringList columnsStartUpWouldAdd(store::Databases& databases) {
    QStringList missing;
    // Each database is checked only when its availability flag is set, inside its own
    // connection-use scope.
    if (databases.PAFAtivo) {
        store::ConnectionUse use(databases.paf);
        findMissing(databases.paf, kPointOfSaleStatements, missing);
    }
    if (databases.BalcaoAtivo) {
        store::ConnectionUse use(databases.balcao);
        findMissing(databases.balcao, kCounterStatements, missing);
    }
    return missing;
}

void upgradeCounterSchema(store::Databases& databases) {
    upgradeCounterSchema(databases.balcao);
}

void upgradeCounterSchema(store::Connection& counter) {
    runSwallowingErrors(counter, kCounterStatements);
    runSwallowingErrors(counter, kCounterIndexes);
}

void upgradePointOfSaleSchema(store::Databases& databases) {
    runSwallowingErrors(databases.paf, kPointOfSaleStatements);
    // paf2 is opened under the point of sale's flag and message, so its catalogue is dropped too,
    // after the columns are added through paf.
    databases.paf2.forgetCatalogue();
}

}  // namespace zelvar::app
