/*
 * Checks that ActivityWindow lists each run report as one row of time, step, status, message and
 * duration, with the newest row on top. A failure is labelled and its message painted red, and the
 * list is kept to kKeptRows by dropping the oldest rows.
 */
#include "app/gui/activity_window.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace zelvar::gui {
namespace {

const QDateTime kMorning(QDate(2026, 12, 13), QTime(8, 15, 3));

TEST(ActivityWindow, ListsTheNewestFirstMarksFailuresAndKeepsTheLastRows) {
    ActivityWindow window;
    window.addReport(kMorning, QStringLiteral("Empresa"), false,
                     QStringLiteral("ECF_Empresa: 1 alterado — empresa copiada para o PAF"), QStringLiteral("0,2 s"));
    window.addReport(kMorning.addSecs(4), QStringLiteral("Produtos"), true,
                     QStringLiteral("erro: o PAF não responde."), QStringLiteral("3,1 s"));
    const QTreeWidget& list = window.list();
    ASSERT_EQ(list.topLevelItemCount(), 2);
    const QTreeWidgetItem* newest = list.topLevelItem(0);
    // The second report, 4 s after the first, is on top; its time column shows day/month/year and
    // 24-hour time with seconds.
    EXPECT_EQ(newest->text(0), QStringLiteral("13/12/2026 08:15:07"));
    EXPECT_EQ(newest->text(1), QStringLiteral("Produtos"));
    EXPECT_EQ(newest->text(2), QStringLiteral("FALHA"));
    EXPECT_EQ(newest->text(3), QStringLiteral("erro: o PAF não responde."));
    EXPECT_EQ(newest->text(4), QStringLiteral("3,1 s"));
    EXPECT_EQ(newest->foreground(3).color(), QColor(Qt::red));
    EXPECT_EQ(list.topLevelItem(1)->text(2), QStringLiteral("ok"));
    EXPECT_NE(list.topLevelItem(1)->foreground(3).color(), QColor(Qt::red));

    // kKeptRows more reports make kKeptRows + 2 in all, so both earlier rows must go and the
    // bottom row is the oldest Estoque report.
    for (int i = 0; i < ActivityWindow::kKeptRows; ++i)
        window.addReport(kMorning.addSecs(60 + i), QStringLiteral("Estoque"), false, QStringLiteral("nada mudou"),
                         QStringLiteral("0,0 s"));
    ASSERT_EQ(list.topLevelItemCount(), ActivityWindow::kKeptRows);
    EXPECT_EQ(list.topLevelItem(ActivityWindow::kKeptRows - 1)->text(1), QStringLiteral("Estoque"))
        << "the oldest rows went first";
}

}  // namespace
}  // namespace zelvar::gui
