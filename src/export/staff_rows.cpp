/*
 * Helpers for the staff exports. Exact text look-ups (rowsHolding, idsHoldingExactly) redo the
 * comparison in code, so the engine's collation only narrows the candidates. operatorLogins gives
 * each login its newest stamp. freeId builds on largestId to find one number unused in several
 * tables. insertWithId uses takesZeroForNext and idOf to wrap an insert in store::KeepZeroKeys
 * only when the row's ID is 0 on an engine-numbered key.
 */
#include "export/staff_rows.h"

#include <QSet>
#include <QSqlRecord>
#include <algorithm>

#include "export/stamps.h"
#include "store/keep_zero_keys.h"
#include "store/query.h"
#include "store/value_list_query.h"

namespace zelvar::exporting {

namespace {

// True only when the table's ID column exists, is numbered by the engine, and the given ID is a
// non-null zero; a missing ID column gives false.
bool takesZeroForNext(const store::Table& table, const QVariant& id) {
    const store::ColumnInfo* column = table.info().column(QStringLiteral("ID"));
    return column && column->autoIncrement && !id.isNull() && id.toLongLong() == 0;
}

// The first assignment whose column is ID in any letter case; a null QVariant when there is none,
// which takesZeroForNext reads as no zero.
QVariant idOf(const store::Assignments& values) {
    for (const auto& [column, value] : values) {
        if (column.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

}  // namespace

QList<store::Record> rowsHolding(store::Table& table, const QString& column, const QString& value) {
    // The engine's equality finds every row that may hold the value (on a
    // case-insensitive collation, more); the exact comparison is made here.
    store::Query query(
        table.connection(),
        QStringLiteral("SELECT * FROM %1 WHERE %2 = :Valor ORDER BY ID").arg(table.info().name(), column));
    query.bind(QStringLiteral("Valor"), value);
    query.exec();
    QList<store::Record> found;
    while (query.next()) {
        // Both checks must hold: the text equal code unit by code unit (case, accents and trailing
        // blanks included), and the column not null.
        if (query.text(column) == value && !query.isNull(column))
            found << query.record();
    }
    return found;
}

QHash<QString, qint64> idsHoldingExactly(store::Connection& connection, const QString& table,
                                         const QString& column, const QStringList& texts) {
    // Above this many texts one pass over the table beats many look-ups.
    constexpr qsizetype kReadWholeTableAbove = 5000;
    // Made at the first row: an empty table needs none.
    std::optional<QSet<QString>> wanted;
    QHash<QString, qint64> found;
    // Column 0 is ID and column 1 the text, in the order of the SELECT below. For a text held by
    // several rows the smallest ID wins: rows (7, "A") then (3, "A") leave "A" → 3. Rows with a
    // null ID or text are skipped.
    const auto keep = [&](const store::Record& row) {
        if (!wanted)
            wanted.emplace(texts.begin(), texts.end());
        const QSqlRecord& r = row.qtRecord();
        if (r.isNull(0) || r.isNull(1))
            return;
        const QString text = r.value(1).toString();
        if (!wanted->contains(text))
            return;
        const qint64 id = store::asInteger(r.value(0));
        auto it = found.find(text);
        if (it == found.end())
            found.insert(text, id);
        else
            *it = std::min(*it, id);
    };
    const QString select = QStringLiteral("SELECT ID, %1 FROM %2").arg(column, table);
    // Strictly more than 5000 texts reads the whole table; exactly 5000 still goes through the
    // look-ups.
    if (texts.size() > kReadWholeTableAbove) {
        store::Query all(connection, select);
        all.exec();
        while (all.next())
            keep(all.record());
        return found;
    }
    // The statement stops at the column name so that forEachRowIn can complete it with the texts.
    // A looser engine match is filtered out again by wanted inside keep.
    store::forEachRowIn(connection, select + QStringLiteral(" WHERE ") + column, store::variantsOf(texts),
                        keep);
    return found;
}

QHash<QString, QDateTime> operatorLogins(store::Connection& pointOfSale) {
    store::Query query(pointOfSale,
                       QStringLiteral("SELECT ECF_Operador.Login, ECF_Operador.SincronizacaoDorvak\n"
                                      "FROM ECF_Operador ECF_Operador\n"
                                      "WHERE ECF_Operador.Login IS NOT NULL"));
    query.exec();
    QHash<QString, QDateTime> logins;
    while (query.next()) {
        const QDateTime stamp = fullStampOf(query.value(QStringLiteral("SincronizacaoDorvak")));
        // operator[] creates the entry before the stamp is checked, so every login is present,
        // with an invalid stamp when none of its rows has one.
        QDateTime& newest = logins[query.text(QStringLiteral("Login"))];
        if (stamp.isValid() && (!newest.isValid() || stamp > newest))
            newest = stamp;
    }
    return logins;
}

std::optional<qint64> largestId(store::Connection& connection, const QString& table) {
    store::Query query(connection, QStringLiteral("SELECT MAX(ID) ID FROM %1").arg(table));
    query.exec();
    // No result row, or a NULL MAX on an empty table, both mean no ID.
    if (!query.next() || query.isNull(QStringLiteral("ID")))
        return std::nullopt;
    return query.integer(QStringLiteral("ID"));
}

qint64 freeId(store::Connection& connection, const QStringList& tables, qint64 emptyValue) {
    std::optional<qint64> largest;
    for (const QString& table : tables) {
        const std::optional<qint64> id = largestId(connection, table);
        if (id && (!largest || *id > *largest))
            largest = id;
    }
    // Largest IDs 41 and 57 give 58; when every table is empty, emptyValue is returned unchanged.
    return largest ? *largest + 1 : emptyValue;
}

void insertWithId(store::Table& table, const store::Assignments& values) {
    if (!takesZeroForNext(table, idOf(values))) {
        table.insert(values);
        return;
    }
    // KeepZeroKeys lives until the end of this scope, so it covers exactly this one insert.
    store::KeepZeroKeys keepZero(table.connection());
    table.insert(values);
}

QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

}  // namespace zelvar::exporting
