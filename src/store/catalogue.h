#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace zelvar::store {

// One column as the engine's catalogue declares it.
struct ColumnInfo {
    QString name;        // as the engine spells it
    QString type;        // declared type, upper case
    int width = 0;       // characters, for text columns with a declared width; 0 otherwise
    bool text = false;   // a character column
    bool primaryKey = false;
    bool autoIncrement = false;
};

// The columns of one table, looked up without regard to letter case.
class TableInfo {
public:
    TableInfo() = default;
    TableInfo(QString name, QList<ColumnInfo> columns);

    const QString& name() const { return name_; }
    bool exists() const { return !columns_.isEmpty(); }
    const QList<ColumnInfo>& columns() const { return columns_; }
    // The column of that name, or nullptr.
    const ColumnInfo* column(const QString& name) const;
    QStringList primaryKey() const;
    // The engine-numbered key column, or empty.
    QString autoIncrementColumn() const;

private:
    QString name_;
    QList<ColumnInfo> columns_;
};

}  // namespace zelvar::store
