/*
 * Draws the program's icon with QPainter at six sizes and adds each pixmap to one QIcon, so each
 * place that shows it can take the closest size.
 */
#include "app/gui/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zelvar::gui {

namespace {

// Two arrows turning around each other: the three databases kept in step.
QPixmap drawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Every coordinate is a fraction of the size, so each pixmap is the same picture scaled.
    const qreal s = size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x5f, 0xa8));
    painter.drawEllipse(QRectF(0.04 * s, 0.04 * s, 0.92 * s, 0.92 * s));
    QPen pen(Qt::white, 0.11 * s, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF ring(0.25 * s, 0.25 * s, 0.5 * s, 0.5 * s);
    // Qt measures arc angles in sixteenths of a degree; two 150-degree arcs starting 180 degrees
    // apart leave two 30-degree gaps.
    painter.drawArc(ring, 30 * 16, 150 * 16);
    painter.drawArc(ring, 210 * 16, 150 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    QPainterPath head;
    head.moveTo(0.18 * s, 0.42 * s);
    head.lineTo(0.36 * s, 0.42 * s);
    head.lineTo(0.27 * s, 0.56 * s);
    head.closeSubpath();
    painter.drawPath(head);
    // Translating by (s, s) and then rotating 180 degrees maps a point (x, y) to (s-x, s-y), so
    // the head (0.18s, 0.42s) is drawn again at (0.82s, 0.58s).
    painter.translate(s, s);
    painter.rotate(180);
    painter.drawPath(head);
    return pixmap;
}

}  // namespace

QIcon applicationIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(drawIcon(size));
    return icon;
}

}  // namespace zelvar::gui
