#pragma once

#include <QString>
#include <QVariant>

#include "store/catalogue.h"

namespace zelvar::audit {

// A value in the form in which two copies of it compare exactly: a text as
// it is (NULL as the empty text), a number to 15 significant digits after
// rounding to the decimals its column declares ("DECIMAL(15,2)"), NULL for
// a number as "NULL".
QString comparable(const QVariant& value, const store::ColumnInfo* column);

// Several values kept in one text, each behind its length, so that a large
// table's rows cost one allocation each.
class PackedValues {
public:
    void append(const QString& value);
    // The value at index, counting from 0.
    QString at(int index) const;

private:
    QString packed_;
};

}  // namespace zelvar::audit
