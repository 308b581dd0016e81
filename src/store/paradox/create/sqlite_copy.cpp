/*
 * Copies SQLite tables into Paradox tables one at a time. For each table it reads the columns and
 * moves the key columns to the front. It maps declared types to fields and sets the key count and
 * sort order. It then reads the rows in the same column order and hands everything to writeTable,
 * so a failure leaves the earlier tables written.
 */
#include "store/paradox/create/sqlite_copy.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

#include "store/paradox/create/declared_types.h"

namespace zelvar::store::paradox::create {

namespace {

struct Column {
    QString name;
    QString declaredType;
    int keyPosition = 0;  // 1, 2, ... in the primary key; 0: not in it
};

QString quoted(const QString& name) {
    // Doubles any embedded double quote and wraps the result, so a"b becomes "a""b".
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QSqlQuery run(QSqlDatabase& source, const QString& sql) {
    QSqlQuery query(source);
    query.setForwardOnly(true);
    if (!query.exec(sql))
        throw WriteError(
            QStringLiteral("a leitura da origem falhou: %1 (%2)").arg(query.lastError().text(), sql));
    return query;
}

QStringList tableNames(QSqlDatabase& source) {
    QSqlQuery query =
        run(source, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                   "NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

// The columns with the key's first, in the key's order: the format keys a
// table on its leading fields.
QList<Column> columnsKeyFirst(QSqlDatabase& source, const QString& table) {
    QSqlQuery query = run(source, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    QList<Column> columns;
    // In the table_info columns, 1 is the name, 2 is the declared type and 5 is the position in
    // the primary key (0 outside it).
    while (query.next())
        columns.append({query.value(1).toString(), query.value(2).toString(), query.value(5).toInt()});
    // table_info returns no rows for a table name that does not exist.
    if (columns.isEmpty())
        throw WriteError(QStringLiteral("a tabela %1 não existe na origem").arg(table));
    // Non-key columns sort as INT_MAX, so the key columns come first by key position and the rest
    // keep their declared order. Key positions 0, 2, 1 on columns a, b, c give c, b, a.
    std::stable_sort(columns.begin(), columns.end(), [](const Column& a, const Column& b) {
        const int left = a.keyPosition == 0 ? INT_MAX : a.keyPosition;
        const int right = b.keyPosition == 0 ? INT_MAX : b.keyPosition;
        return left < right;
    });
    return columns;
}

QList<QList<QVariant>> rowsOf(QSqlDatabase& source, const QString& table, const QList<Column>& columns) {
    QStringList names;
    for (const Column& column : columns)
        names << quoted(column.name);
    QSqlQuery query =
        run(source, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(names.join(u','), quoted(table)));
    QList<QList<QVariant>> rows;
    while (query.next()) {
        QList<QVariant> row;
        for (int i = 0; i < columns.size(); ++i)
            row << query.value(i);
        rows << row;
    }
    return rows;
}

// SQLite numbers a key of one INTEGER column itself (the row's own number):
// the format's autoincrement field does the same.
bool numberedKey(const QList<Column>& columns, const Column& column) {
    const auto inKey =
        std::count_if(columns.begin(), columns.end(), [](const Column& c) { return c.keyPosition > 0; });
    // Only a single-column key whose declared type is exactly INTEGER qualifies. An INT key, or
    // one column of a composite key, stays a plain field.
    return inKey == 1 && column.keyPosition == 1 &&
           column.declaredType.trimmed().compare(QStringLiteral("INTEGER"), Qt::CaseInsensitive) == 0;
}

void copyTable(QSqlDatabase& source, const QString& folder, const QString& table, WriteOptions options) {
    const QList<Column> columns = columnsKeyFirst(source, table);
    QList<FieldSpec> fields;
    // The caller's key count is discarded and recounted from the primary key columns.
    options.keyFields = 0;
    for (const Column& column : columns) {
        fields << fieldForColumn(table, column.name, column.declaredType);
        if (numberedKey(columns, column))
            fields.back().type = store::paradox::FieldType::AutoIncrement;
        if (column.keyPosition == 0)
            continue;
        options.keyFields += 1;
        // A text key forces the ascii order, the only order layOut accepts for alpha keys.
        if (fields.back().type == store::paradox::FieldType::Alpha)
            options.sortOrderId = QStringLiteral("ascii");
    }
    options.tableName = table + QStringLiteral(".DB");
    writeTable(QDir(folder).filePath(options.tableName), fields, rowsOf(source, table, columns), options);
}

}  // namespace

void copyTables(QSqlDatabase source, const QString& folder, const QStringList& tables,
                const WriteOptions& options) {
    if (!QDir().mkpath(folder))
        throw WriteError(QStringLiteral("a pasta %1 não pôde ser criada").arg(folder));
    // An empty list means every user table, in name order.
    const QStringList names = tables.isEmpty() ? tableNames(source) : tables;
    for (const QString& table : names)
        copyTable(source, folder, table, options);
}

}  // namespace zelvar::store::paradox::create
