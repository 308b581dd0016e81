#include "export/company_export.h"

#include "export/stamps.h"
#include "store/dates.h"
#include "store/live_query.h"
#include "store/table.h"
#include "sync/sonumero.h"

namespace zelvar::exporting {

namespace {

const QString kCompanySql = QStringLiteral(
    "SELECT RazaoSocial, Fantasia, CGC, Inscricao, InscricaoMunicipal, Endereco, Numero, Bairro, Cidade, UF, "
    "CEP, "
    "EMail, Sincronizacao, IBGECidade, Fone, Fax\n"
    "FROM Cad_Empresa");

QDateTime stampFloor() {
    return QDateTime(store::dates::floorDate(), QTime(0, 0, 0));
}

// A text column as text; an empty (NULL) one stays empty.
QVariant textOf(const store::Record& row, const QString& column) {
    const QVariant value = row.value(column);
    return value.isNull() ? QVariant() : QVariant(store::asText(value));
}

QVariant cnpjOf(const store::Record& row) {
    const QVariant cgc = textOf(row, QStringLiteral("CGC"));
    return cgc.isNull() ? cgc : QVariant(sync::soNumero(cgc.toString()));
}

QString numeroOf(const store::Record& row) {
    return QString::number(row.integer(QStringLiteral("Numero")));
}

// The company's columns in the order the targets assign them; the point of
// sale also takes its stamp.
store::Assignments companyColumns(const store::Record& company, const std::optional<QDateTime>& stamp) {
    const auto column = [&company](const char* target, const char* source) {
        return std::pair<QString, QVariant>(QString::fromLatin1(target),
                                            textOf(company, QString::fromLatin1(source)));
    };
    store::Assignments columns{column("RAZAO_SOCIAL", "RazaoSocial"),
                               column("NOME_FANTASIA", "Fantasia"),
                               {QStringLiteral("CNPJ"), cnpjOf(company)},
                               column("INSCRICAO_ESTADUAL", "Inscricao"),
                               column("INSCRICAO_MUNICIPAL", "InscricaoMunicipal")};
    if (stamp) {
        columns.append({QStringLiteral("DATA_AT"), stamp->date()});
        columns.append({QStringLiteral("HORA_AT"), stamp->toString(QStringLiteral("hh:mm:ss"))});
    }
    columns << store::Assignments{column("EMAIL", "EMail"),
                                  column("LOGRADOURO", "Endereco"),
                                  {QStringLiteral("NUMERO"), numeroOf(company)},
                                  column("CEP", "CEP"),
                                  column("BAIRRO", "Bairro"),
                                  column("CIDADE", "Cidade"),
                                  column("UF", "UF"),
                                  column("FONE", "Fone"),
                                  column("FAX", "Fax")};
    return columns;
}

// Edits the table's first row in ID order, or inserts one with the new
// row's identity when the table is empty.
void writeFirstRow(store::Table& table, const std::optional<store::Record>& first,
                   const store::Assignments& identity, const store::Assignments& columns,
                   sync::StepReport& report) {
    if (first) {
        table.update(columns, table.keyOf(*first));
        report.updated(sync::tableIn(table.connection(), table.info().name()));
    } else {
        table.insert(identity + columns);
        report.inserted(sync::tableIn(table.connection(), table.info().name()));
    }
}

}  // namespace

namespace {

// The run's time; but where the back office's stamp falls in the run's own
// second, an edit later in that second would carry the same whole-second
// stamp and never look later than the copy: the copy then takes the second
// before, and the next run copies once more.
QDateTime copyStamp(const QDateTime& backOfficeStamp, const QDateTime& runTime) {
    if (store::dates::toSecond(backOfficeStamp) >= store::dates::toSecond(runTime))
        return secondBeforeRun(runTime);
    return runTime;
}

}  // namespace

QDateTime pointOfSaleCompanyStamp(const std::optional<store::Record>& firstRow) {
    if (!firstRow)
        return stampFloor();
    const QDateTime date = store::asDateTime(firstRow->value(QStringLiteral("DATA_AT")));
    if (!date.isValid())
        return stampFloor();
    const QString hora = firstRow->text(QStringLiteral("HORA_AT")).trimmed();
    QTime time = QTime::fromString(hora, QStringLiteral("hh:mm:ss"));
    if (!time.isValid())
        time = QTime::fromString(hora, QStringLiteral("h:mm:ss"));
    return QDateTime(date.date(), time.isValid() ? time : QTime(0, 0, 0));
}

void CompanyExport::run(sync::StepContext& context) {
    store::Databases& db = context.db;
    const QDateTime runTime = context.clock.now();
    store::LiveQuery company(db.confeccao, QStringLiteral("Cad_Empresa"), kCompanySql);
    if (!company.open()) {
        context.report.read(sync::tableIn(db.confeccao, QStringLiteral("Cad_Empresa")), 0);
        context.note(QStringLiteral("Cad_Empresa está vazia: nada a copiar"));
        return;
    }
    // With its fraction, where the back office keeps one: an edit later in
    // the second of the last copy (HORA_AT holds whole seconds) is later.
    context.report.read(sync::tableIn(db.confeccao, QStringLiteral("Cad_Empresa")));
    QDateTime backOfficeStamp = fullStampOf(company.current().value(QStringLiteral("Sincronizacao")));
    // A company the back office cannot stamp is copied as changed at every run.
    QString refusal;
    if (!backOfficeStamp.isValid()) {
        refusal = db.confeccao.dialect().tableWriteRefusal(QStringLiteral("Cad_Empresa"));
        if (refusal.isEmpty()) {
            company.post({{QStringLiteral("Sincronizacao"), runTime}});
            context.report.updated(sync::tableIn(db.confeccao, QStringLiteral("Cad_Empresa")));
        }
        backOfficeStamp = runTime;
    }

    store::Table pointOfSale(db.paf, QStringLiteral("ECF_Empresa"));
    const std::optional<store::Record> pointOfSaleRow = pointOfSale.first();
    const QDateTime pointOfSaleStamp = pointOfSaleCompanyStamp(pointOfSaleRow);
    if (!(backOfficeStamp > pointOfSaleStamp || pointOfSaleStamp == stampFloor())) {
        context.note(QStringLiteral("empresa em dia"));
        return;
    }

    if (db.BalcaoAtivo) {
        store::Table counter(db.balcao, QStringLiteral("Empresa"));
        writeFirstRow(counter, counter.first(), {{QStringLiteral("ID"), 1}},
                      companyColumns(company.current(), {}), context.report);
    }
    writeFirstRow(pointOfSale, pointOfSaleRow, {{QStringLiteral("ID"), 1}, {QStringLiteral("ID_EMPRESA"), 1}},
                  companyColumns(company.current(), copyStamp(backOfficeStamp, runTime)), context.report);
    context.note(db.BalcaoAtivo ? QStringLiteral("empresa copiada para o PAF e o balcão")
                                : QStringLiteral("empresa copiada para o PAF"));
    failIfStampsRefused(db.confeccao, QStringLiteral("Cad_Empresa"), refusal);
}

}  // namespace zelvar::exporting
