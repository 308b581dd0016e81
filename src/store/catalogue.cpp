/*
 * Answers lookups by a linear scan over the table's column list in the order it was given, so when
 * several columns match, the first one wins.
 */
#include "store/catalogue.h"

namespace zelvar::store {

TableInfo::TableInfo(QString name, QList<ColumnInfo> columns)
    : name_(std::move(name)), columns_(std::move(columns)) {}

const ColumnInfo* TableInfo::column(const QString& name) const {
    for (const ColumnInfo& c : columns_) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

// The key's names come back in the order the columns are listed; the list is empty when no column
// is marked.
QStringList TableInfo::primaryKey() const {
    QStringList key;
    for (const ColumnInfo& c : columns_) {
        if (c.primaryKey)
            key << c.name;
    }
    return key;
}

QString TableInfo::autoIncrementColumn() const {
    for (const ColumnInfo& c : columns_) {
        if (c.autoIncrement)
            return c.name;
    }
    return {};
}

}  // namespace zelvar::store
