/*
 * Builds the fixed-size main window, with one button per step at set positions and a context menu
 * of actions. A click emits stepRequested with the step's id as an int, and setCaption and
 * setStepEnabled address buttons by that same int. Closing the window only hides it unless
 * closing_ is set.
 */
#include "app/gui/main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include "app/gui/icons.h"
#include "app/version.h"

namespace zelvar::gui {

namespace {

// Every button shares this left edge and size, in pixels; each button's top comes from kButtons.
constexpr int kLeft = 8;
constexpr int kButtonWidth = 140;
constexpr int kButtonHeight = 25;
// The window's outer size is 172 by 310; this is what lies inside the frame.
constexpr int kClientWidth = 164;
constexpr int kClientHeight = 276;

struct ButtonPlace {
    app::StepId id;
    int top;
    QStyle::StandardPixmap picture;
};

// Each entry's id is also its index into buttons_; the order here only sets the layout.
constexpr ButtonPlace kButtons[] = {
    {app::StepId::Empresa, 8, QStyle::SP_DirHomeIcon},
    {app::StepId::Usuarios, 41, QStyle::SP_FileDialogContentsView},
    {app::StepId::Vendedor, 73, QStyle::SP_FileDialogInfoView},
    {app::StepId::Produtos, 106, QStyle::SP_FileDialogDetailedView},
    {app::StepId::Vendas, 139, QStyle::SP_ArrowLeft},
    {app::StepId::Estoque, 172, QStyle::SP_DriveHDIcon},
    {app::StepId::Clientes, 207, QStyle::SP_DirOpenIcon},
    {app::StepId::Prevendas, 239, QStyle::SP_FileDialogListView},
};

}  // namespace

TFZelvar::TFZelvar(QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("TFZelvar"));
    setWindowTitle(QStringLiteral("Zelvar v ") + app::programVersion());
    setWindowIcon(applicationIcon());
    // The client area is fixed, so the window cannot be resized.
    setFixedSize(kClientWidth, kClientHeight);
    // A caption with its completion time ("Pré vendas (07/12 04:35)") must fit
    // its button.
    QFont small = font();
    // A 10-pixel font stretched to 84 percent narrows the characters so longer captions fit.
    small.setPixelSize(10);
    small.setStretch(84);
    setFont(small);
    setStyleSheet(QStringLiteral("QPushButton { padding: 1px 2px; }"));
    for (const ButtonPlace& place : kButtons)
        addButton(place.id, place.top, style()->standardIcon(place.picture));
    // The sales button shows its picture on the right of the caption.
    button(app::StepId::Vendas)->setLayoutDirection(Qt::RightToLeft);
    // The counter's steps come alive when the counter opens.
    for (app::StepId id : app::kAllSteps)
        button(id)->setEnabled(app::stepNeeds(id) != app::StepNeeds::Counter);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Atualizarverso1 = PopupMenu1->addAction(QStringLiteral("Atualizar versão"));
    Atualizarverso1->setObjectName(QStringLiteral("Atualizarverso1"));
    // A menu action's shortcut works only while the action also belongs to a visible widget.
    Atualizarverso1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    activity_ = PopupMenu1->addAction(QStringLiteral("Atividade"));
    activity_->setObjectName(QStringLiteral("Atividade"));
    audit_ = PopupMenu1->addAction(QStringLiteral("Verificar"));
    audit_->setObjectName(QStringLiteral("Verificar"));
    TMISair = PopupMenu1->addAction(QStringLiteral("Sair"));
    TMISair->setObjectName(QStringLiteral("TMISair"));
    addAction(Atualizarverso1);  // Ctrl+A works while the window has the focus

    // A right-click anywhere in the window opens the menu at the pointer, mapped from window to
    // screen coordinates.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });

    // Centres the window on the primary screen's available area; it is left where it is when there
    // is no screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QPushButton* TFZelvar::addButton(app::StepId id, int top, const QIcon& icon) {
    auto* b = new QPushButton(icon, app::stepName(id), this);
    b->setObjectName(app::buttonName(id));
    b->setGeometry(kLeft, top, kButtonWidth, kButtonHeight);
    // TabFocus means a mouse click does not take the keyboard focus.
    b->setFocusPolicy(Qt::TabFocus);
    b->setIconSize(QSize(12, 12));
    // The id is captured by value and emitted as an int, the form the slots below take.
    connect(b, &QPushButton::clicked, this, [this, id] { Q_EMIT stepRequested(static_cast<int>(id)); });
    buttons_[static_cast<std::size_t>(id)] = b;
    return b;
}

void TFZelvar::FormShow() {
    // A minimized window is restored before it is shown and raised.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TFZelvar::setCaption(int step, const QString& caption) {
    // at() throws std::out_of_range on an index past the array instead of reading outside it.
    buttons_.at(static_cast<std::size_t>(step))->setText(caption);
}

void TFZelvar::setStepEnabled(int step, bool enabled) {
    buttons_.at(static_cast<std::size_t>(step))->setEnabled(enabled);
}

void TFZelvar::closeEvent(QCloseEvent* event) {
    // When closing_ is set the close goes through; otherwise the window only hides.
    if (closing_) {
        event->accept();
        return;
    }
    // Closing only hides the window: the program keeps synchronizing.
    hide();
    event->ignore();
}

}  // namespace zelvar::gui
