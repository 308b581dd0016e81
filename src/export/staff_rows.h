#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "store/connection.h"
#include "store/record.h"
#include "store/table.h"

namespace zelvar::exporting {

// The rows of a table whose text column holds exactly the value: letter
// case, accents and trailing blanks count, whatever the engine's collation
// says. In ID order.
QList<store::Record> rowsHolding(store::Table& table, const QString& column, const QString& value);

// For each of the texts, the smallest ID of the table's rows whose column
// holds exactly that text (see rowsHolding); texts no row holds are absent.
// Reads a few hundred texts per statement, or, for thousands, the table's
// IDs and texts once.
QHash<QString, qint64> idsHoldingExactly(store::Connection& connection, const QString& table,
                                         const QString& column, const QStringList& texts);

// Every login of ECF_Operador with the newest stamp of its rows (invalid
// when none of them has one), the logins compared exactly.
QHash<QString, QDateTime> operatorLogins(store::Connection& pointOfSale);

// The table's largest ID, or none when it is empty.
std::optional<qint64> largestId(store::Connection& connection, const QString& table);

// A number free in every one of the tables (one above the largest ID in any
// of them), or emptyValue when they are all empty.
qint64 freeId(store::Connection& connection, const QStringList& tables, qint64 emptyValue);

// Inserts a row whose ID is given by the program. An ID of 0 is kept as 0
// also where the key column is numbered by the engine (which would otherwise
// take 0 for "give me the next number").
void insertWithId(store::Table& table, const store::Assignments& values);

// Text for a column that a table dataset would leave empty: a null value
// instead of an empty text.
QVariant textOrNull(const QString& text);

}  // namespace zelvar::exporting
