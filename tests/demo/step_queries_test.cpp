#include <gtest/gtest.h>

#include "demo_engines.h"
#include "store/error.h"
#include "store/query.h"

namespace zelvar::demo::testing {
namespace {

enum class Db { BackOffice, PointOfSale, Counter };

// A query of a synchronization step, as the step sends it (ISNULL written
// COALESCE, which both engines know), with its parameter values; a fresh demo
// must give it at least one row.
struct StepQuery {
    const char* name;
    Db db;
    const char* sql;
    QVariantHash parameters;
};

const QDateTime zeroDate(QDate(1899, 12, 30), QTime(0, 0));
const QDateTime floorDate(QDate(1980, 1, 1), QTime(0, 0));

const QList<StepQuery> queries{
    {"Company", Db::BackOffice,
     "SELECT RazaoSocial, Fantasia, CGC, Inscricao, InscricaoMunicipal, Endereco, Numero, Bairro, Cidade, UF, CEP, EMail, "
     "Sincronizacao, IBGECidade, Fone, Fax FROM Cad_Empresa", {}},
    {"InstallationNumber", Db::BackOffice, "SELECT NF FROM ECF", {}},
    {"Users", Db::BackOffice,
     "SELECT Splash.Nome, Splash.Senha, Splash.Administrador, Splash.Sincronizacao, Cad_Vendedor.Vendedor, "
     "Cad_Vendedor.Comissao, Cad_Vendedor.Fone, Cad_Vendedor.Celular FROM Splash LEFT JOIN Cad_Vendedor "
     "ON Splash.VendedorCRM = Cad_Vendedor.Vendedor WHERE Cad_Vendedor.Vendedor IS NOT NULL", {}},
    {"Sellers", Db::BackOffice,
     "SELECT Cad_vendedor.Vendedor, Cad_vendedor.Nome, Cad_vendedor.Sincronizacao, Cad_Vendedor.Comissao, "
     "Cad_Vendedor.Fone, Cad_Vendedor.Celular FROM Cad_Vendedor WHERE Sincronizacao > :SincronizacaoMaxima AND Inativo = 'F'",
     {{"SincronizacaoMaxima", zeroDate}}},
    {"StateRates", Db::BackOffice,
     "SELECT Aliquota1, Aliquota2, Aliquota3, Aliquota4 FROM Cad_ICMS WHERE UF = (SELECT UF FROM Cad_Empresa)", {}},
    {"Products", Db::BackOffice,
     "SELECT * FROM Cad_Produtos WHERE Tabela = 'T' AND Inativo = 'F' AND Preco_Tabela > 0 "
     "AND Sincronizacao > :SincronizacaoMaxima AND Produto IS NOT NULL ORDER BY Produto",
     {{"SincronizacaoMaxima", zeroDate}}},
    {"Units", Db::PointOfSale, "SELECT ID FROM Unidade_Produto WHERE Nome = 'PC' OR Descricao = 'Peça'", {}},
    {"Stock", Db::BackOffice,
     "SELECT Produto, SUM(Quantidade) Estoque FROM Estoque WHERE Estoque.Cancelado = 'F' "
     "AND Produto IN (SELECT Produto FROM Estoque WHERE Data >= :Data) GROUP BY Produto",
     {{"Data", floorDate}}},
    {"Clients", Db::BackOffice,
     "SELECT * FROM Cad_Clientes WHERE CCorrente = 'F' AND Bloqueio = 'F' AND Sincronizacao > :SincronizacaoMaxima "
     "AND Cliente IS NOT NULL", {{"SincronizacaoMaxima", zeroDate}}},
    {"SalesReceipts", Db::PointOfSale,
     "SELECT Pre_Venda_Detalhe.Lote, ECF_venda_cabecalho.ID, ECF_Operador.Login, Cliente.RG, Cliente.Nome, "
     "ECF_venda_cabecalho.Cupom_Cancelado, ECF_venda_cabecalho.Data_venda, ECF_venda_cabecalho.Hora_Venda, "
     "ECF_Venda_Cabecalho.Valor_Final, ECF_venda_cabecalho.ID_ECF_Funcionario, ECF_venda_cabecalho.ID_ECF_Pre_Venda_Cabecalho, "
     "Produto.Codigo_Interno, Produto.Descricao, ECF_venda_detalhe.Serie_ECF, ECF_venda_detalhe.CFOP, "
     "ECF_venda_detalhe.Quantidade, ECF_venda_detalhe.Valor_Unitario, ECF_venda_detalhe.Taxa_ICMS, ECF_venda_detalhe.CST, "
     "ECF_Venda_Cabecalho.COO, ECF_Venda_Cabecalho.CCF, ECF_Venda_Detalhe.Taxa_Desconto, ECF_Funcionario.Telefone, "
     "ECF_venda_cabecalho.Troco, ECF_Venda_Cabecalho.Valor_Final - (SELECT SUM(Quantidade * Valor_Unitario) FROM "
     "ECF_Venda_Detalhe VD1 WHERE VD1.Cancelado = 'N' AND VD1.ID_ecf_venda_cabecalho = ECF_venda_cabecalho.ID) "
     "DescontoAcrescimo, (SELECT SUM(Quantidade * Valor_Unitario) FROM ECF_Venda_Detalhe VD1 WHERE VD1.Cancelado = 'N' "
     "AND VD1.ID_ecf_venda_cabecalho = ECF_venda_cabecalho.ID) TotalCalculado, (SELECT SUM(Valor) FROM ECF_TOTAL_TIPO_PGTO "
     "WHERE ID_ECF_Venda_Cabecalho = ECF_venda_cabecalho.ID) TotalFaturado FROM ECF_venda_cabecalho "
     "INNER JOIN ECF_venda_detalhe ON ECF_venda_cabecalho.ID = ECF_venda_detalhe.ID_ecf_venda_cabecalho "
     "INNER JOIN Produto ON ECF_venda_detalhe.ID_ECF_Produto = Produto.ID "
     "LEFT JOIN Cliente ON ECF_venda_Cabecalho.ID_Cliente = Cliente.ID "
     "INNER JOIN ECF_Movimento ON ECF_venda_Cabecalho.ID_ECF_Movimento = ECF_Movimento.ID "
     "INNER JOIN ECF_Operador ON ECF_Movimento.ID_ECF_Operador = ECF_Operador.ID "
     "LEFT JOIN ECF_Funcionario ON ECF_venda_cabecalho.ID_ECF_Funcionario = ECF_Funcionario.ID "
     "LEFT JOIN mini.Pre_Venda_Cabecalho Pre_Venda_Cabecalho ON ecf_venda_cabecalho.ID_ECF_Pre_Venda_Cabecalho = pre_venda_cabecalho.id "
     "LEFT JOIN mini.Pre_Venda_Detalhe Pre_Venda_Detalhe ON pre_venda_cabecalho.id = Pre_Venda_Detalhe.Id_Pre_Venda_Cabecalho "
     "AND ECF_venda_detalhe.ID_ECF_Produto = Pre_Venda_Detalhe.ID_Produto WHERE ECF_venda_cabecalho.Sincronizado IS NULL "
     "AND (EXISTS (SELECT ID_ecf_venda_cabecalho FROM ECF_TOTAL_TIPO_PGTO WHERE ECF_venda_cabecalho.ID = "
     "ECF_TOTAL_TIPO_PGTO.ID_ecf_venda_cabecalho) OR ECF_Venda_Cabecalho.Cupom_Cancelado = 'S') "
     "AND ECF_venda_detalhe.Cancelado = 'N' AND ECF_venda_detalhe.Valor_Unitario > 0 "
     "AND Pre_Venda_Cabecalho.ID IS NOT NULL ORDER BY ECF_Venda_Cabecalho.COO", {}},
    {"OrderBehindPreSale", Db::BackOffice,
     "SELECT Pedidos.Chave, Pedidos.Documento, Pedidos.TpRecebimento, Pedidos.Vendedor, MovimentoPedidos.ComissVendedor, "
     "MovimentoPedidos.Vendedor Vendedor02, MovimentoPedidos.ComissVendedor2 FROM Pedidos "
     "INNER JOIN MovimentoPedidos ON Pedidos.Chave = MovimentoPedidos.Chave1 "
     "WHERE Pedidos.Documento <> ',' AND CAST(Pedidos.Documento as integer) = 40", {}},
    {"PaymentTotals", Db::PointOfSale,
     "SELECT ID_ECF_Venda_Cabecalho, ECF_TIPO_PAGAMENTO.CodigoDorvak, ECF_TIPO_PAGAMENTO.ID ID_Pagamento, "
     "ECF_TOTAL_TIPO_PGTO.Valor, ECF_TIPO_PAGAMENTO.Gera_Parcelas, (SELECT MAX(Troco) FROM ECF_Venda_Cabecalho WHERE "
     "ECF_Venda_Cabecalho.ID = ID_ECF_Venda_Cabecalho) Troco FROM ECF_TOTAL_TIPO_PGTO INNER JOIN ECF_TIPO_PAGAMENTO "
     "ON ECF_TOTAL_TIPO_PGTO.ID_ECF_Tipo_Pagamento = ECF_TIPO_PAGAMENTO.ID WHERE ID_ECF_Venda_Cabecalho = :ID "
     "AND ECF_TOTAL_TIPO_PGTO.Valor > 0 GROUP BY ID_ECF_Venda_Cabecalho, ECF_TIPO_PAGAMENTO.CodigoDorvak, "
     "ECF_TIPO_PAGAMENTO.ID, ECF_TOTAL_TIPO_PGTO.Valor, ECF_TIPO_PAGAMENTO.Gera_Parcelas",
     {{"ID", 3}}},
    {"Instalments", Db::PointOfSale,
     "SELECT ECF_TIPO_PAGAMENTO.CodigoDorvak, ECF_TIPO_PAGAMENTO.ID ID_Pagamento, contas_parcelas.Data_Vencimento, "
     "contas_parcelas.Numero_Parcela, contas_parcelas.Valor ValorParcela FROM contas_parcelas INNER JOIN "
     "contas_pagar_receber ON contas_parcelas.ID_Contas_Pagar_Receber = contas_pagar_receber.ID INNER JOIN "
     "ECF_TOTAL_TIPO_PGTO ON contas_pagar_receber.ID_ECF_Venda_Cabecalho = ECF_TOTAL_TIPO_PGTO.ID_ECF_Venda_Cabecalho "
     "INNER JOIN ECF_TIPO_PAGAMENTO ON ECF_TOTAL_TIPO_PGTO.ID_ECF_Tipo_Pagamento = ECF_TIPO_PAGAMENTO.ID WHERE "
     "ECF_TOTAL_TIPO_PGTO.ID_ECF_Venda_Cabecalho = (SELECT MIN(ID_ECF_Venda_Cabecalho) FROM contas_pagar_receber) "
     "AND ECF_TIPO_PAGAMENTO.Gera_Parcelas = 'S' GROUP BY ECF_TIPO_PAGAMENTO.CodigoDorvak, ECF_TIPO_PAGAMENTO.ID, "
     "contas_parcelas.Data_Vencimento, contas_parcelas.Numero_Parcela, contas_parcelas.Valor", {}},
    {"Cancellations", Db::PointOfSale,
     "SELECT ECF_Venda_Detalhe.COO, Produto.Codigo_Interno, ECF_Venda_Detalhe.ID_ECF_Produto FROM ECF_venda_detalhe "
     "INNER JOIN ECF_Venda_Cabecalho ON ECF_venda_detalhe.ID_ECF_Venda_Cabecalho = ECF_Venda_Cabecalho.ID "
     "INNER JOIN Produto ON ECF_venda_detalhe.ID_ECF_Produto = Produto.ID WHERE "
     "ECF_venda_Detalhe.SincronizacaoCancelado IS NULL AND ECF_Venda_Cabecalho.Cupom_Cancelado = 'S' "
     "ORDER BY ECF_venda_Detalhe.COO", {}},
    {"DailyMasters", Db::PointOfSale,
     "SELECT * FROM Sintegra_60M INNER JOIN ECF_Impressora ON Sintegra_60M.Numero_Equipamento = ECF_Impressora.Numero "
     "WHERE DATA_EMISSAO > :Data", {{"Data", floorDate}}},
    {"DailyRates", Db::PointOfSale,
     "SELECT Sintegra_60M.Data_Emissao, Sintegra_60M.Numero_Serie_ECF, Sintegra_60A.Situacao_Tributaria, Sintegra_60A.Valor "
     "FROM Sintegra_60A INNER JOIN Sintegra_60M ON Sintegra_60A.ID_Sintegra_60M = Sintegra_60M.Id WHERE Data_Emissao > :Data",
     {{"Data", floorDate}}},
    {"OpenOrders", Db::BackOffice,
     "SELECT Cad_Clientes.IBGECidade, Cad_Clientes.CEP, Cad_Clientes.Endereco, Cad_Clientes.Bairro, Cad_Clientes.Cidade, "
     "Cad_Clientes.UF, Pedidos.Cliente, Pedidos.Documento, Pedidos.Cliente, Pedidos.Chave, Pedidos.Emissao, Cad_Clientes.Nome, "
     "Cad_Clientes.Fantasia, Cad_Clientes.EMail, Cad_Clientes.Tipo, Cad_Clientes.CGC, Cad_Clientes.Inscricao, Cad_Clientes.DSP, "
     "Cad_Clientes.Contato, Cad_Clientes.Fone, Cad_Clientes.Fax, Cad_Clientes.RefComercial1, "
     "SUM(ABS(MovimentoPedidos.Quantidade) * MovimentoPedidos.Preco) - COALESCE(Pedidos.DescontoValor, 0) Total "
     "FROM Pedidos INNER JOIN Cad_Clientes ON Pedidos.Cliente = Cad_Clientes.Cliente INNER JOIN MovimentoPedidos "
     "ON Pedidos.Chave = MovimentoPedidos.Chave1 WHERE Pedidos.Sincronizacao > :Sincronizacao AND Pedidos.Cancelado IS NULL "
     "AND Pedidos.ER = 'T' AND MovimentoPedidos.Tipo = 'Saída2' AND Pedidos.Atendido = 'F' GROUP BY Cad_Clientes.IBGECidade, "
     "Cad_Clientes.CEP, Cad_Clientes.Endereco, Cad_Clientes.Bairro, Cad_Clientes.Cidade, Cad_Clientes.UF, "
     "Pedidos.DescontoValor, Pedidos.Documento, Pedidos.Cliente, Pedidos.Chave, Pedidos.Emissao, Cad_Clientes.Nome, "
     "Cad_Clientes.Fantasia, Cad_Clientes.EMail, Cad_Clientes.Tipo, Cad_Clientes.CGC, Cad_Clientes.Inscricao, "
     "Cad_Clientes.DSP, Cad_Clientes.Contato, Cad_Clientes.Fone, Cad_Clientes.Fax, Cad_Clientes.RefComercial1",
     {{"Sincronizacao", zeroDate}}},
    {"OrderItems", Db::BackOffice,
     "SELECT MovimentoPedidos.Lote, Pedidos.Documento, MovimentoPedidos.Chave1, MovimentoPedidos.Chave2, "
     "MovimentoPedidos.Produto, MovimentoPedidos.Quantidade, Cad_Produtos.Unidade, Cad_Produtos.CodigoBarras, "
     "Cad_Produtos.PIS, Cad_Produtos.Cofins, Cad_Produtos.ISS, Cad_Produtos.Descricao, Cad_Produtos.Minimo, "
     "Cad_Produtos.Maximo, Cad_Produtos.CF, MovimentoPedidos.IPI, MovimentoPedidos.ICMS, Cad_Produtos.ST, "
     "Cad_Produtos.Transparencia, Round((ABS(MovimentoPedidos.Preco * MovimentoPedidos.Quantidade) - "
     "MovimentoPedidos.Quantidade * MovimentoPedidos.Preco * COALESCE(Pedidos.DescontoValor, 0) / (SELECT "
     "SUM(M1.Quantidade * M1.Preco) FROM MovimentoPedidos M1 WHERE M1.Chave1 = MovimentoPedidos.Chave1)) / ABS(Quantidade) - "
     "COALESCE(MovimentoPedidos.Preco * MovimentoPedidos.DescontoItem / 100, 0) - COALESCE(MovimentoPedidos.Preco * "
     "Pedidos.DescontoPer / 100, 0), 2) Preco FROM MovimentoPedidos INNER JOIN Pedidos ON MovimentoPedidos.Chave1 = "
     "Pedidos.Chave INNER JOIN Cad_Produtos ON MovimentoPedidos.Produto = Cad_Produtos.Produto WHERE "
     "MovimentoPedidos.Sincronizacao > :Sincronizacao AND Pedidos.Cancelado IS NULL AND Pedidos.ER = 'T' "
     "AND Tipo = 'Saída2' AND Pedidos.Atendido = 'F' AND Cad_Produtos.Produto <> '' AND MovimentoPedidos.Preco > 0",
     {{"Sincronizacao", zeroDate}}},
    {"PendingPreSaleLines", Db::Counter,
     "SELECT ID FROM Pre_Venda_Detalhe WHERE Id_Pre_Venda_Cabecalho IN (SELECT ID FROM Pre_Venda_Cabecalho "
     "WHERE Situacao = 'P')", {}},
    {"OrderLinesKept", Db::BackOffice, "SELECT Chave2 FROM MovimentoPedidos WHERE ER = 'T' AND Chave2 IN (SELECT Chave2 FROM PDV)", {}},
};

class StepQueries : public ::testing::TestWithParam<Engine> {};

TEST_P(StepQueries, EveryStepFindsWorkInAFreshDemo) {
    if (GetParam() == Engine::Mariadb && mariadbPort() == 0)
        GTEST_SKIP() << "ZELVAR_TEST_MYSQL_PORT is not set";
    DemoInstallation demo(GetParam());
    demo.addStartupColumns();
    for (const StepQuery& step : queries) {
        SCOPED_TRACE(step.name);
        store::Connection& db = step.db == Db::BackOffice    ? demo.backOffice
                                : step.db == Db::PointOfSale ? demo.pointOfSale
                                                             : demo.counter;
        try {
            store::Query query(db, QString::fromUtf8(step.sql));
            for (auto it = step.parameters.constBegin(); it != step.parameters.constEnd(); ++it)
                query.bind(it.key(), it.value());
            query.exec();
            EXPECT_TRUE(query.next()) << "no rows";
        } catch (const store::DbError& e) {
            ADD_FAILURE() << e.message().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StepQueries, ::testing::Values(Engine::Sqlite, Engine::Mariadb),
                         [](const auto& test) { return engineName(test.param); });

}  // namespace
}  // namespace zelvar::demo::testing
