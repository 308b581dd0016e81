#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantHash>

namespace zelvar::test {

// An active back-office client (Cad_Clientes) of São Paulo with every column
// the copies read, stamped at stamp; overrides replace any column.
QVariantHash backOfficeClient(const QString& code, const QString& nome, const QDateTime& stamp,
                              const QVariantHash& overrides = {});

}  // namespace zelvar::test
