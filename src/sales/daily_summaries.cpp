/*
 * Copies the fiscal daily summaries, masters (60M) and analytic rows (60A), from the point of sale
 * into the back office's PDV60Mestre and PDV60Analitico. The floor is the newest day the back
 * office holds, at midnight. Both kinds of row are read from the floor on, rows whose key the back
 * office already holds are dropped, and the rest are grouped by day in a QMap, which keeps the
 * days oldest first. importSummaries then copies each day in its own transaction, while
 * missingSummaries runs the same reads and only counts. dailySummariesImport returns a closure
 * that keeps db by reference, so db must outlive it.
 */
#include "sales/daily_summaries.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

#include "store/dates.h"
#include "store/error.h"
#include "store/query.h"
#include "store/table.h"
#include "store/transaction.h"
#include "sync/sonumero.h"

namespace zelvar::sales {

namespace {

const QString kFloorSql = QStringLiteral("SELECT MAX(Emissao) Emissao FROM PDV60Mestre");

// The floor day itself is selected again: a second printer's reduction of the
// newest day held arrives later, and what is held already is left out by key.
const QString kMastersSql = QStringLiteral(
    "SELECT *\n"
    "FROM Sintegra_60M\n"
    "  INNER JOIN ECF_Impressora\n"
    "\n"
    "  ON Sintegra_60M.Numero_Equipamento = ECF_Impressora.Numero\n"
    "\n"
    "WHERE DATA_EMISSAO >= :Data");

// Analytic rows take their day and serial from their master through the join, so they are keyed
// like the master they belong to.
const QString kAnalyticSql = QStringLiteral(
    "SELECT Sintegra_60M.Data_Emissao, Sintegra_60M.Numero_Serie_ECF, Sintegra_60A.Situacao_Tributaria, "
    "Sintegra_60A.Valor\n"
    "FROM Sintegra_60A\n"
    "  INNER JOIN Sintegra_60M\n"
    "  ON Sintegra_60A.ID_Sintegra_60M = Sintegra_60M.Id\n"
    "WHERE Data_Emissao >= :Data\n");

// Both held-key queries use the same floor as the point-of-sale reads, so every candidate row can
// be checked against them.
const QString kHeldMastersSql =
    QStringLiteral("SELECT Emissao, Serie FROM PDV60Mestre WHERE Emissao >= :Data");
const QString kHeldAnalyticSql =
    QStringLiteral("SELECT Emissao, Serie, Aliquota FROM PDV60Analitico WHERE Emissao >= :Data");

QDateTime midnightOf(const QDate& day) {
    return QDateTime(day, QTime(0, 0, 0));
}

// The newest day the back office holds; 01/01/1980 when it holds none.
QDateTime dateFloor(store::Connection& backOffice) {
    // A missing row and a null MAX over an empty table both give an invalid date and fall back to
    // the floor date.
    store::Query query(backOffice, kFloorSql);
    query.exec();
    const QDateTime newest = query.next() ? query.dateTime(QStringLiteral("Emissao")) : QDateTime();
    // The time is dropped: an Emissao at 15:30 gives 00:00 of that day, so the whole newest day is
    // read again.
    return newest.isValid() ? midnightOf(newest.date()) : midnightOf(store::dates::floorDate());
}

// One summary row by day, serial and (for analytic rows) tax situation, as the
// back office keys it.
QString keyOf(const QDate& day, const QString& serial, const QString& situation = {}) {
    // The 0x1f separator keeps the fields apart, so serial "AB" with situation "C" never matches
    // serial "A" with situation "BC". Masters pass no situation, so their keys end with the
    // separator.
    return day.toString(Qt::ISODate) + QLatin1Char('\x1f') + serial + QLatin1Char('\x1f') + situation;
}

// columns are the assignments inserted as they stand; key is compared with the held keys.
struct Master {
    QDate day;
    store::Assignments columns;
    QString key;
};

struct Analytic {
    QDate day;
    store::Assignments columns;
    QString key;
};

// All the rows of one day, copied in one transaction.
struct Day {
    QList<Master> masters;
    QList<Analytic> analytic;
};

// withSituation is false for masters, which the back office keys by day and serial only.
QSet<QString> heldKeys(store::Connection& backOffice, const QString& sql, const QDateTime& floor,
                       bool withSituation) {
    store::Query query(backOffice, sql);
    query.bind(QStringLiteral("Data"), floor).exec();
    QSet<QString> keys;
    while (query.next())
        keys.insert(keyOf(query.dateTime(QStringLiteral("Emissao")).date(),
                          query.text(QStringLiteral("Serie")),
                          withSituation ? query.text(QStringLiteral("Aliquota")) : QString()));
    return keys;
}

// The serial is fitted to the Serie column before it goes into the key, so the key is built from
// the value inserted and compares equal to what the back office stores.
Master masterOf(const store::Record& row, const store::Table& target) {
    const QDate day = row.dateTime(QStringLiteral("DATA_EMISSAO")).date();
    // Pairs a column name with the value fitted to that column of the target table.
    const auto fit = [&target](const char* column, const QVariant& value) {
        return std::pair<QString, QVariant>(QString::fromLatin1(column),
                                            target.fit(QString::fromLatin1(column), value));
    };
    const QString serial =
        target.fit(QStringLiteral("Serie"), row.text(QStringLiteral("NUMERO_SERIE_ECF"))).toString();
    store::Assignments columns{
        {QStringLiteral("Emissao"), midnightOf(day)},
        {QStringLiteral("Serie"), serial},
        fit("Equipamento",
            sync::soNumero(QString::number(row.integer(QStringLiteral("NUMERO_EQUIPAMENTO"))))),
        fit("ModeloFiscal", row.value(QStringLiteral("MODELO_DOCUMENTO_FISCAL"))),
        fit("ModeloECF", row.value(QStringLiteral("MODELO"))),
        {QStringLiteral("COOInicial"), row.value(QStringLiteral("COO_INICIAL"))},
        {QStringLiteral("COOFinal"), row.value(QStringLiteral("COO_FINAL"))},
        {QStringLiteral("Reducoes"), row.value(QStringLiteral("CRZ"))},
        {QStringLiteral("Reinicio"), row.value(QStringLiteral("CRO"))},
        {QStringLiteral("VendaBruta"), row.value(QStringLiteral("VALOR_VENDA_BRUTA"))},
        {QStringLiteral("TotalizadorGeral"), row.value(QStringLiteral("VALOR_GRANDE_TOTAL"))}};
    return {day, columns, keyOf(day, serial)};
}

// The key uses the text of the fitted situation, as heldKeys reads Aliquota back as text.
Analytic analyticOf(const store::Record& row, const store::Table& target) {
    const QDate day = row.dateTime(QStringLiteral("Data_Emissao")).date();
    const QString serial =
        target.fit(QStringLiteral("Serie"), row.text(QStringLiteral("Numero_Serie_ECF"))).toString();
    const QVariant situation =
        target.fit(QStringLiteral("Aliquota"), row.value(QStringLiteral("Situacao_Tributaria")));
    store::Assignments columns{{QStringLiteral("Emissao"), midnightOf(day)},
                               {QStringLiteral("Serie"), serial},
                               {QStringLiteral("Aliquota"), situation},
                               {QStringLiteral("TotalizadorParcial"), row.value(QStringLiteral("Valor"))}};
    return {day, columns, keyOf(day, serial, store::asText(situation))};
}

// The masters the back office lacks, by day. SELECT * over the join returns
// the printer's ID too: the master's is the first column.
void readMasters(store::Connection& pointOfSale, const QDateTime& floor, const store::Table& target,
                 const QSet<QString>& held, QMap<QDate, Day>& days) {
    store::Query query(pointOfSale, kMastersSql);
    query.bind(QStringLiteral("Data"), floor).exec();
    while (query.next()) {
        const store::Record& row = query.record();
        if (row.qtRecord().value(0).isNull())
            continue;
        Master master = masterOf(row, target);
        // days[] creates the day on first use.
        if (!held.contains(master.key))
            days[master.day].masters.append(std::move(master));
    }
}

void readAnalytic(store::Connection& pointOfSale, const QDateTime& floor, const store::Table& target,
                  const QSet<QString>& held, QMap<QDate, Day>& days) {
    store::Query query(pointOfSale, kAnalyticSql);
    query.bind(QStringLiteral("Data"), floor).exec();
    while (query.next()) {
        Analytic analytic = analyticOf(query.record(), target);
        if (!held.contains(analytic.key))
            days[analytic.day].analytic.append(std::move(analytic));
    }
}

QString masterFailure(const QDate& day, const store::DbError& error) {
    return QStringLiteral("Erro ao importar PDV60Mestre na data de ") +
           day.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("\r\n") + error.message();
}

// A day's masters and analytic rows go in together: a failing analytic row
// leaves nothing of its day behind, so the floor never passes rows not
// copied. A master the back office refuses is left out with a message, shown
// once the day is committed so that no box waits inside a transaction.
void copyDay(const Day& day, store::Table& masters, store::Table& analytic, const sync::Reporter& reporter) {
    QStringList messages;
    {
        // The masters and the analytic rows share db.confeccao, so this single transaction covers
        // both tables.
        store::Transaction transaction(masters.connection());
        for (const Master& master : day.masters) {
            try {
                masters.insert(master.columns);
            } catch (const store::DbError& error) {
                // A lost connection ends the whole import. Any other error skips only that master,
                // and its message is kept for later.
                if (error.kind() == store::ErrorKind::Connection)
                    throw;
                messages.append(masterFailure(master.day, error));
            }
        }
        // Analytic inserts are not caught: a failure leaves the transaction uncommitted and stops
        // the import at this day.
        for (const Analytic& row : day.analytic)
            analytic.insert(row.columns);
        transaction.commit();
    }
    // Messages are reported only after the transaction block has closed, and not at all when the
    // reporter is empty.
    for (const QString& message : messages)
        if (reporter)
            reporter(message);
}

// The held keys are read before anything is written. Days are copied oldest first; when one fails,
// the earlier days stay committed and the next run's floor starts from the newest of them.
void importSummaries(store::Databases& db, const sync::Reporter& reporter) {
    store::ConnectionUse backOffice(db.confeccao);
    const QDateTime floor = dateFloor(db.confeccao);
    store::Table masters(db.confeccao, QStringLiteral("PDV60Mestre"));
    store::Table analytic(db.confeccao, QStringLiteral("PDV60Analitico"));
    QMap<QDate, Day> days;
    readMasters(db.paf, floor, masters, heldKeys(db.confeccao, kHeldMastersSql, floor, false), days);
    readAnalytic(db.paf, floor, analytic, heldKeys(db.confeccao, kHeldAnalyticSql, floor, true), days);
    for (const Day& day : days)
        copyDay(day, masters, analytic, reporter);
}

}  // namespace

// Does the same reads as the import from the caller's floor, giving per day the count of masters
// and analytic rows not yet held.
QList<MissingSummaryDay> missingSummaries(store::Databases& db, const QDateTime& floor) {
    store::ConnectionUse backOffice(db.confeccao);
    store::Table masters(db.confeccao, QStringLiteral("PDV60Mestre"));
    store::Table analytic(db.confeccao, QStringLiteral("PDV60Analitico"));
    QMap<QDate, Day> days;
    readMasters(db.paf, floor, masters, heldKeys(db.confeccao, kHeldMastersSql, floor, false), days);
    readAnalytic(db.paf, floor, analytic, heldKeys(db.confeccao, kHeldAnalyticSql, floor, true), days);
    QList<MissingSummaryDay> missing;
    for (auto it = days.constBegin(); it != days.constEnd(); ++it)
        missing.append(
            {it.key(), static_cast<int>(it->masters.size()), static_cast<int>(it->analytic.size())});
    return missing;
}

QList<MissingSummaryDay> summariesToImport(store::Databases& db) {
    store::ConnectionUse backOffice(db.confeccao);
    // Uses the floor the import would use, so the list matches what the next import sets out to
    // copy.
    return missingSummaries(db, dateFloor(db.confeccao));
}

std::function<void()> dailySummariesImport(store::Databases& db, const sync::Clock&,
                                           sync::Reporter reporter) {
    // The clock is not used.
    return [&db, reporter = std::move(reporter)] { importSummaries(db, reporter); };
}

}  // namespace zelvar::sales
