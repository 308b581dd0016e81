/*
 * Checks that ErrorBoxes keeps at most one message box open. Later failures replace its text and
 * add a count of the failures since it opened, and once the box is closed and deleted, the next
 * failure opens a new box that counts from one. openBoxes counts the visible QMessageBox top-level
 * windows.
 */
#include "app/gui/error_boxes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

namespace zelvar::gui {
namespace {

int openBoxes() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<QMessageBox*>(widget) && widget->isVisible() ? 1 : 0;
    return count;
}

// A failure at every tick while nobody is at the machine: one box, showing
// the latest failure and how many there were.
TEST(ErrorBoxes, OneBoxShowsTheLatestFailureAndHowManyCame) {
    ErrorBoxes boxes(QStringLiteral("zelvar"));
    boxes.show(QStringLiteral("Vendas: primeira falha."));
    ASSERT_NE(boxes.openBox(), nullptr);
    EXPECT_EQ(boxes.openBox()->text(), QStringLiteral("Vendas: primeira falha."));
    EXPECT_EQ(boxes.openBox()->windowTitle(), QStringLiteral("zelvar"));

    boxes.show(QStringLiteral("Vendas: segunda falha."));
    boxes.show(QStringLiteral("Estoque: terceira falha."));
    EXPECT_EQ(openBoxes(), 1);
    EXPECT_TRUE(boxes.openBox()->text().startsWith(QStringLiteral("Estoque: terceira falha.")));
    EXPECT_TRUE(
        boxes.openBox()->text().contains(QStringLiteral("3 falhas desde que esta mensagem foi aberta")));

    boxes.openBox()->close();
    // Closing the box is not enough: openBox reads null only after the posted deferred delete has
    // run.
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(boxes.openBox(), nullptr);
    boxes.show(QStringLiteral("Vendas: outra falha."));
    EXPECT_EQ(boxes.openBox()->text(), QStringLiteral("Vendas: outra falha.")) << "a new box counts afresh";
    boxes.openBox()->close();
}

}  // namespace
}  // namespace zelvar::gui
