/*
 * Builds the markers of an IN list and the bind name at each position from headerMarker, so the
 * two always agree.
 */
#include "sales/header_markers.h"

#include <QStringList>

namespace zelvar::sales {

QString headerMarkers(qsizetype count) {
    QStringList markers;
    markers.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        markers << u':' + headerMarker(i);
    return markers.join(QStringLiteral(", "));
}

QString headerMarker(qsizetype position) {
    return QStringLiteral("h%1").arg(position);
}

}  // namespace zelvar::sales
