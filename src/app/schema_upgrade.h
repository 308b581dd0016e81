#pragma once

#include <QStringList>

#include "store/databases.h"

namespace zelvar::app {

// The additive column changes of the point-of-sale and counter schemas, run
// at every start: each statement on its own, its error (typically a column
// that already exists) swallowed. The counter statements run only when the
// counter database is in use; the point-of-sale ones always. The counter
// also gets indexes on the columns it adds (an index that exists stays).
void upgradeCounterSchema(store::Databases& databases);
// The counter's statements on a counter connection of its own.
void upgradeCounterSchema(store::Connection& counter);
void upgradePointOfSaleSchema(store::Databases& databases);

// The columns start-up would add that the point of sale (and the counter,
// when in use) lack, as "Table.Column (database)"; nothing is changed.
// Throws store::DbError when a catalogue cannot be read.
QStringList columnsStartUpWouldAdd(store::Databases& databases);

}  // namespace zelvar::app
