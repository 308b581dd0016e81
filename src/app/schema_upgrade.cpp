#include "app/schema_upgrade.h"

#include "store/error.h"
#include "store/query.h"

namespace zelvar::app {

namespace {

const char* const kCounterStatements[] = {
    "ALTER TABLE Pessoa ADD ClienteDorvak Varchar(5)",
    "ALTER TABLE Pessoa ADD SincronizacaoDorvak DateTime",
    "ALTER TABLE Pre_Venda_Cabecalho ADD PreVendaDorvak Varchar(6)",
    "ALTER TABLE Pre_Venda_Cabecalho ADD SincronizacaoDorvak DateTime",
    "ALTER TABLE Pre_Venda_Detalhe ADD PreVendaDorvak Integer",
    "ALTER TABLE Pre_Venda_Detalhe ADD Lote Varchar(20)",
    "ALTER TABLE Pre_Venda_Detalhe ADD SincronizacaoDorvak DateTime",
};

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
    connection.forgetCatalogue();
}

}  // namespace

void upgradeCounterSchema(store::Databases& databases) {
    upgradeCounterSchema(databases.balcao);
}

void upgradeCounterSchema(store::Connection& counter) {
    runSwallowingErrors(counter, kCounterStatements);
}

void upgradePointOfSaleSchema(store::Databases& databases) {
    runSwallowingErrors(databases.paf, kPointOfSaleStatements);
    databases.paf2.forgetCatalogue();
}

}  // namespace zelvar::app
