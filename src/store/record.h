#pragma once

#include <QDateTime>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

namespace zelvar::store {

// Typed readings of a column value, as the steps read fields: a null text is
// empty, a null number is 0, a null date-time is invalid.
QString asText(const QVariant& value);
double asNumber(const QVariant& value);
qint64 asInteger(const QVariant& value);
QDateTime asDateTime(const QVariant& value);

// One row of a result, its columns looked up without regard to letter case
// (the first of two columns of the same name wins).
class Record {
public:
    Record() = default;
    explicit Record(QSqlRecord record) : record_(std::move(record)) {}

    bool isEmpty() const { return record_.isEmpty(); }
    bool contains(const QString& column) const { return record_.indexOf(column) >= 0; }
    // The raw value. Throws DbError(Data) when the row has no such column.
    QVariant value(const QString& column) const;
    bool isNull(const QString& column) const { return value(column).isNull(); }
    QString text(const QString& column) const { return asText(value(column)); }
    double number(const QString& column) const { return asNumber(value(column)); }
    qint64 integer(const QString& column) const { return asInteger(value(column)); }
    QDateTime dateTime(const QString& column) const { return asDateTime(value(column)); }
    const QSqlRecord& qtRecord() const { return record_; }

private:
    QSqlRecord record_;
};

}  // namespace zelvar::store
