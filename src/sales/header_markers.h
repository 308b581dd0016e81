#pragma once

#include <QString>
#include <QtGlobal>

namespace zelvar::sales {

// The markers ":h0, :h1, ..." of a list of count receipt header IDs, for an
// "IN (...)" whose values are bound as "h0", "h1"... in the list's order.
QString headerMarkers(qsizetype count);

// The name bound to the marker at a position of headerMarkers().
QString headerMarker(qsizetype position);

}  // namespace zelvar::sales
