/*
 * Builds the activity window's five-column list and adds each finished step as a row at the top,
 * with failed rows drawn in red. addReport trims the bottom of the list after each insert, so at
 * most kKeptRows rows remain.
 */
#include "app/gui/activity_window.h"

#include <QHeaderView>
#include <QStringList>
#include <QVBoxLayout>

namespace zelvar::gui {

namespace {

// Column indices follow the order of the header labels set in the constructor; changing one order
// means changing the other.
enum Column { When, Step, Result, What, Duration };

}  // namespace

ActivityWindow::ActivityWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Atividade"));
    setWindowTitle(QStringLiteral("Atividade"));
    resize(760, 360);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("ListaAtividade"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setWordWrap(false);
    list_->setHeaderLabels({QStringLiteral("Quando"), QStringLiteral("Etapa"), QStringLiteral("Resultado"),
                            QStringLiteral("O que fez"), QStringLiteral("Duração")});
    // The "O que fez" column takes the spare width while the others fit their content.
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(What, QHeaderView::Stretch);
    for (int column : {When, Step, Result, Duration})
        list_->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
}

void ActivityWindow::addReport(const QDateTime& finished, const QString& step, bool failed, const QString& what,
                               const QString& duration) {
    auto* row = new QTreeWidgetItem(QStringList{finished.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")), step,
                                                failed ? QStringLiteral("FALHA") : QStringLiteral("ok"), what,
                                                duration});
    // Word wrap is off and the column may cut the text, so the full text is also in the tooltip.
    row->setToolTip(What, what);
    if (failed) {
        for (int column = 0; column < list_->columnCount(); ++column)
            row->setForeground(column, QBrush(Qt::red));
    }
    // The newest row goes to index 0 and the oldest are taken from the end: with 200 rows, one
    // more makes 201 and the loop deletes the last. takeTopLevelItem hands the item back, so it
    // must be deleted here.
    list_->insertTopLevelItem(0, row);
    while (list_->topLevelItemCount() > kKeptRows)
        delete list_->takeTopLevelItem(list_->topLevelItemCount() - 1);
}

void ActivityWindow::showActivity() {
    show();
    raise();
    activateWindow();
}

}  // namespace zelvar::gui
