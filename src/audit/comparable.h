#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include "store/catalogue.h"

namespace zelvar::audit {

// How a column's values compare, read once from its declaration.
class ComparableColumn {
public:
    // column: as the catalogue declares it; none for a column it lacks (its
    // values compare as texts when they are texts).
    explicit ComparableColumn(const store::ColumnInfo* column);

    // A value in the form in which two copies of it compare exactly: a text
    // as it is (NULL as the empty text), a number to 15 significant digits
    // after rounding to the decimals the column declares ("DECIMAL(15,2)"),
    // NULL for a number as "NULL".
    QString of(const QVariant& value) const;

private:
    bool declared_;
    bool text_;
    int decimals_;  // -1 when the column declares none
};

// Several values kept in one text, each behind its length, so that a large
// table's rows cost one allocation each.
class PackedValues {
public:
    void append(const QString& value);
    // Every value, in order.
    QStringList values() const;

private:
    QString packed_;
};

}  // namespace zelvar::audit
