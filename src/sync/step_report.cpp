/*
 * Collects a step's per-table row counts in first-touched order and renders them as a Portuguese
 * summary, naming each table with the database it lives in.
 */
#include "sync/step_report.h"

#include <QStringList>
#include <algorithm>

namespace zelvar::sync {

namespace {

// Singular only for exactly 1, so 0 takes the plural.
QString counted(std::int64_t rows, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(rows).arg(QString::fromUtf8(rows == 1 ? one : many));
}

}  // namespace

QString tableIn(const store::Connection& database, const QString& table) {
    const QString& name = database.databaseName();
    QString where = name;
    // Confeccao, PAF-prefixed names and Balcao get captions, and any other database shows its own
    // name.
    if (name == u"Confeccao")
        where = QStringLiteral("retaguarda");
    else if (name.startsWith(u"PAF"))
        where = QStringLiteral("PAF");
    else if (name == u"Balcao")
        where = QStringLiteral("balcão");
    return QStringLiteral("%1 (%2)").arg(table, where);
}

TableCounts& StepReport::counts(const QString& table) {
    auto found = std::find_if(tables_.begin(), tables_.end(),
                              [&](const TableCounts& c) { return c.table == table; });
    // An existing entry is reused, so repeated calls for one table add to the same counts, while a
    // new table is appended with zeros.
    if (found != tables_.end())
        return *found;
    tables_.push_back(TableCounts{table});
    return tables_.back();
}

bool StepReport::moved() const {
    return receipts_ > 0 || std::any_of(tables_.begin(), tables_.end(), [](const TableCounts& c) { return c.moved(); });
}

QString StepReport::summary() const {
    QStringList parts;
    if (receipts_ > 0)
        parts << counted(receipts_, "cupom importado", "cupons importados");
    for (const TableCounts& c : tables_) {
        // Tables that were only read are left out of the summary.
        if (!c.moved())
            continue;
        QStringList moves;
        if (c.inserted)
            moves << counted(c.inserted, "incluído", "incluídos");
        if (c.updated)
            moves << counted(c.updated, "alterado", "alterados");
        if (c.deleted)
            moves << counted(c.deleted, "excluído", "excluídos");
        parts << c.table + QStringLiteral(": ") + moves.join(QStringLiteral(", "));
    }
    // Two receipts plus Estoque with one deletion give "2 cupons importados; Estoque: 1 excluído".
    return parts.isEmpty() ? QStringLiteral("nada mudou") : parts.join(QStringLiteral("; "));
}

}  // namespace zelvar::sync
