#include "export/staff_rows.h"

#include "export/stamps.h"
#include "store/query.h"

namespace zelvar::exporting {

namespace {

// While it lives, the session keeps an explicit 0 in a key numbered by the
// engine, and gives the session its own mode back when it goes.
class KeepZeroKeys {
public:
    explicit KeepZeroKeys(store::Connection& connection)
        : restore_(connection.dialect().keepExplicitZeroKeys(connection)) {}
    ~KeepZeroKeys() {
        if (!restore_)
            return;
        try {
            restore_();
        } catch (const store::DbError&) {
            // The session is lost when this fails; a new one starts in the server's mode.
        }
    }
    KeepZeroKeys(const KeepZeroKeys&) = delete;
    KeepZeroKeys& operator=(const KeepZeroKeys&) = delete;

private:
    std::function<void()> restore_;
};

bool takesZeroForNext(const store::Table& table, const QVariant& id) {
    const store::ColumnInfo* column = table.info().column(QStringLiteral("ID"));
    return column && column->autoIncrement && !id.isNull() && id.toLongLong() == 0;
}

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
        if (query.text(column) == value && !query.isNull(column))
            found << query.record();
    }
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
        QDateTime& newest = logins[query.text(QStringLiteral("Login"))];
        if (stamp.isValid() && (!newest.isValid() || stamp > newest))
            newest = stamp;
    }
    return logins;
}

std::optional<qint64> largestId(store::Connection& connection, const QString& table) {
    store::Query query(connection, QStringLiteral("SELECT MAX(ID) ID FROM %1").arg(table));
    query.exec();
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
    return largest ? *largest + 1 : emptyValue;
}

void insertWithId(store::Table& table, const store::Assignments& values) {
    if (!takesZeroForNext(table, idOf(values))) {
        table.insert(values);
        return;
    }
    KeepZeroKeys keepZero(table.connection());
    table.insert(values);
}

QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

}  // namespace zelvar::exporting
