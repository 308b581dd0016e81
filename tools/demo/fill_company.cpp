/*
 * Writes the fixed set-up rows of the three databases. In the back office these are its company,
 * printer counter, key counter, ICMS rates and collectors. In the point of sale they are a copy of
 * the company, units, payment types and printers, and in the counter its company. Almost every
 * value is a constant: only the dates depend on Plan::now, and the key counter depends on
 * importKey. The point of sale and the counter share one company description, the point of sale
 * adding its copy stamp and the counter its movement date.
 */
#include "demo/fill.h"
#include "demo/row_writer.h"
#include "store/table.h"
#include "store/transaction.h"

namespace zelvar::demo::fill {

namespace {

using store::Assignments;

void backOfficeCompany(store::Connection& db, const Plan& plan) {
    // A single row whose texts carry an apostrophe, double quotes, accents and a long dash, with a
    // fax carrying an extension suffix. Sincronizacao stays NULL.
    store::Table(db, QStringLiteral("Cad_Empresa"))
        .insert({{QStringLiteral("RazaoSocial"), QStringLiteral("Confecções D'Ávila & Filhos Ltda — Açaí Modas \"Matriz\"")},
                 {QStringLiteral("Fantasia"), QStringLiteral("Açaí Modas")},
                 {QStringLiteral("CGC"), QStringLiteral("12.345.678/0001-95")},
                 {QStringLiteral("Inscricao"), QStringLiteral("110.042.490.114")},
                 {QStringLiteral("InscricaoMunicipal"), QStringLiteral("1.234.567-8")},
                 {QStringLiteral("Endereco"), QStringLiteral("Rua \"Oscar Freire\", esquina com a Rua Bela Cintra — Loja 2")},
                 {QStringLiteral("Numero"), 1000},
                 {QStringLiteral("Bairro"), QStringLiteral("Jardim Paulista")},
                 {QStringLiteral("Cidade"), QStringLiteral("São Paulo")},
                 {QStringLiteral("UF"), QStringLiteral("SP")},
                 {QStringLiteral("CEP"), QStringLiteral("01426-001")},
                 {QStringLiteral("EMail"), QStringLiteral("contato@acaimodas.com.br")},
                 {QStringLiteral("Sincronizacao"), QVariant()},
                 {QStringLiteral("IBGECidade"), QStringLiteral("3550308")},
                 {QStringLiteral("Fone"), QStringLiteral("(11)3061-0000")},
                 {QStringLiteral("Fax"), QStringLiteral("(11) 3061-0001 r.22")}});
    // A single ECF row with NF at 0.
    store::Table(db, QStringLiteral("ECF")).insert({{QStringLiteral("NF"), 0}});
    // receiptsImported() is 2, so the key counter holds importKey(plan, 1), the key of the second
    // imported receipt.
    store::Table(db, QStringLiteral("Numeracao"))
        .insert({{QStringLiteral("Chave"), importKey(plan, plan.receiptsImported() - 1)}});
    // One row per state. The SP row's four rates match, in order, the rates 1 to 4 that
    // ProductSpec::icmsPercent returns.
    RowWriter icms(db, QStringLiteral("Cad_ICMS"),
                   {QStringLiteral("UF"), QStringLiteral("Aliquota1"), QStringLiteral("Aliquota2"),
                    QStringLiteral("Aliquota3"), QStringLiteral("Aliquota4")});
    icms.add({QStringLiteral("SP"), 18.0, 12.0, 7.0, 25.0});
    icms.add({QStringLiteral("RJ"), 20.0, 12.0, 7.0, 25.0});
    icms.add({QStringLiteral("MG"), 18.0, 12.0, 7.0, 25.0});
    icms.add({QStringLiteral("PR"), 19.5, 12.0, 7.0, 25.0});
    icms.flush();
    // Collector codes 01 to 05 with Prazo01 in days. The last row leaves Prazo01 NULL.
    RowWriter collectors(db, QStringLiteral("Cad_Faturadores"),
                         {QStringLiteral("Faturador"), QStringLiteral("Nome"), QStringLiteral("Prazo01")});
    collectors.add({QStringLiteral("01"), QStringLiteral("Dinheiro"), 0});
    collectors.add({QStringLiteral("02"), QStringLiteral("Cheque"), 0});
    collectors.add({QStringLiteral("03"), QStringLiteral("Cartão de crédito"), 30});
    collectors.add({QStringLiteral("04"), QStringLiteral("Crediário \"Açaí\""), 30});
    collectors.add({QStringLiteral("05"), QStringLiteral("Cartão de débito"), QVariant()});
    collectors.flush();
}

Assignments pointOfSaleCompany(const Plan& plan) {
    // The same company as in the back office, with CNPJ and CEP as digits only and a plain street
    // name. The number is text and the IBGE codes are numbers, 35 being the first two digits of
    // 3550308, as pointOfSaleRow derives it for clients. The registration is 400 days before now.
    return {{QStringLiteral("ID"), 1},
            {QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("Confecções D'Ávila & Filhos Ltda")},
            {QStringLiteral("NOME_FANTASIA"), QStringLiteral("Açaí Modas")},
            {QStringLiteral("CNPJ"), QStringLiteral("12345678000195")},
            {QStringLiteral("INSCRICAO_ESTADUAL"), QStringLiteral("110.042.490.114")},
            {QStringLiteral("LOGRADOURO"), QStringLiteral("Rua Oscar Freire")},
            {QStringLiteral("NUMERO"), QStringLiteral("1000")},
            {QStringLiteral("CEP"), QStringLiteral("01426001")},
            {QStringLiteral("BAIRRO"), QStringLiteral("Jardim Paulista")},
            {QStringLiteral("CIDADE"), QStringLiteral("São Paulo")},
            {QStringLiteral("UF"), QStringLiteral("SP")},
            {QStringLiteral("CODIGO_IBGE_CIDADE"), 3550308},
            {QStringLiteral("CODIGO_IBGE_UF"), 35},
            {QStringLiteral("DATA_CADASTRO"), plan.now.addDays(-400)}};
}

void pointOfSaleSetup(store::Connection& db, const Plan& plan) {
    Assignments company = pointOfSaleCompany(plan);
    // An old copy: the back office's company is newer.
    const QDateTime copied = plan.now.addDays(-30);
    // The copy's moment is split in two: DATA_AT holds that day at midnight, and HORA_AT holds the
    // time as text, such as "14:05:09".
    company << std::pair{QStringLiteral("ID_EMPRESA"), QVariant(1)}
            << std::pair{QStringLiteral("DATA_AT"), QVariant(QDateTime(copied.date(), QTime(0, 0)))}
            << std::pair{QStringLiteral("HORA_AT"), QVariant(copied.time().toString(QStringLiteral("hh:mm:ss")))};
    store::Table(db, QStringLiteral("ECF_Empresa")).insert(company);

    // IDs 1 to 4 are the ones ProductSpec::unitId can return; MT and LT are never returned by it.
    RowWriter units(db, QStringLiteral("Unidade_Produto"), {QStringLiteral("ID"), QStringLiteral("NOME"), QStringLiteral("DESCRICAO")});
    units.add({1, QStringLiteral("UN"), QStringLiteral("Unidade")});
    units.add({2, QStringLiteral("PC"), QStringLiteral("Peça")});
    units.add({3, QStringLiteral("KG"), QStringLiteral("Quilograma")});
    units.add({4, QStringLiteral("CX"), QStringLiteral("Caixa")});
    units.add({5, QStringLiteral("MT"), QStringLiteral("Metro")});
    units.add({6, QStringLiteral("LT"), QStringLiteral("Litro")});
    units.flush();

    RowWriter types(db, QStringLiteral("ECF_TIPO_PAGAMENTO"),
                    {QStringLiteral("ID"), QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"), QStringLiteral("TEF"),
                     QStringLiteral("IMPRIME_VINCULADO"), QStringLiteral("PERMITE_TROCO"), QStringLiteral("GERA_PARCELAS")});
    // Only 01 has PERMITE_TROCO "S", only 03 has TEF "S", and only 04 has GERA_PARCELAS "S". Both
    // 03 and 04 set IMPRIME_VINCULADO.
    types.add({1, QStringLiteral("01"), QStringLiteral("Dinheiro"), QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("N")});
    types.add({2, QStringLiteral("02"), QStringLiteral("Cheque"), QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N")});
    types.add({3, QStringLiteral("03"), QStringLiteral("Cartão"), QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("N")});
    types.add({4, QStringLiteral("04"), QStringLiteral("Crediário"), QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("S")});
    types.flush();

    RowWriter printers(db, QStringLiteral("ECF_Impressora"),
                       {QStringLiteral("ID"), QStringLiteral("NUMERO"), QStringLiteral("CODIGO"), QStringLiteral("SERIE"),
                        QStringLiteral("MARCA"), QStringLiteral("MODELO"), QStringLiteral("TIPO")});
    // The serials come from printerSerial, so any step that needs a printer's serial gets the same
    // text.
    printers.add({1, 1, QStringLiteral("0101"), printerSerial(1), QStringLiteral("Bematech"),
                  QStringLiteral("MP-4000 TH FI ECF-IF"), QStringLiteral("ECF-IF")});
    printers.add({2, 2, QStringLiteral("0201"), printerSerial(2), QStringLiteral("Daruma"),
                  QStringLiteral("FS700 Mach 2"), QStringLiteral("ECF-IF")});
    printers.flush();
}

void counterCompany(store::Connection& db, const Plan& plan) {
    // Reuses the point of sale's assignments and adds DATA_MOVIMENTO, the day before now.
    Assignments company = pointOfSaleCompany(plan);
    company << std::pair{QStringLiteral("DATA_MOVIMENTO"), QVariant(plan.now.addDays(-1))};
    store::Table(db, QStringLiteral("Empresa")).insert(company);
}

}  // namespace

QString printerSerial(int number) {
    // Number 1 gets the first serial, and any other number gets the second.
    return number == 1 ? QStringLiteral("BE091010100011223344") : QStringLiteral("DR0313BR000000412345");
}

void company(const Target& target, const Plan& plan) {
    // Each database gets its own transaction, committed before the next one starts, so the three
    // databases are not written as one unit.
    store::Transaction backOffice(target.backOffice);
    backOfficeCompany(target.backOffice, plan);
    backOffice.commit();
    store::Transaction pointOfSale(target.pointOfSale);
    pointOfSaleSetup(target.pointOfSale, plan);
    pointOfSale.commit();
    store::Transaction counter(target.counter);
    counterCompany(target.counter, plan);
    counter.commit();
}

}  // namespace zelvar::demo::fill
