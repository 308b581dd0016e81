/*
 * Checks TFZelvar: its eight step buttons at fixed places, its signal and caption setters, a close
 * that only hides the window until allowClose, and its popup menu. It also checks TrayIcon, where
 * only a double click asks for the window. main sets the offscreen platform before QApplication
 * exists, so the widgets run without a display.
 */
#include "app/gui/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QSignalSpy>
#include <QSystemTrayIcon>

#include "app/gui/tray_icon.h"

namespace zelvar::gui {
namespace {

using app::StepId;

// Each button is looked up both by object name and through button(StepId), and the two must give
// the same widget. All sit at x 8, 140 wide and 25 high, at the tops listed below; the last two
// start disabled.
TEST(TFZelvar, HasItsEightButtonsInPlace) {
    TFZelvar window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Zelvar v 2018.01.11"));
    const struct {
        StepId id;
        const char* name;
        const char* caption;
        int top;
        bool enabled;
    } expected[] = {
        {StepId::Empresa, "BBEmpresa", "Empresa", 8, true},
        {StepId::Usuarios, "BBUsuarios", "Usuários", 41, true},
        {StepId::Vendedor, "BBVendedor", "Vendedores", 73, true},
        {StepId::Produtos, "BBProdutos", "Produtos", 106, true},
        {StepId::Vendas, "BBVendas", "Vendas", 139, true},
        {StepId::Estoque, "BBEstoque", "Estoque", 172, true},
        {StepId::Clientes, "BBClientes", "Clientes", 207, false},
        {StepId::Prevendas, "BBPrevendas", "Pré vendas", 239, false},
    };
    for (const auto& e : expected) {
        const QPushButton* b = window.findChild<QPushButton*>(QString::fromLatin1(e.name));
        ASSERT_NE(b, nullptr) << e.name;
        EXPECT_EQ(b, window.button(e.id));
        EXPECT_EQ(b->text(), QString::fromUtf8(e.caption)) << e.name;
        EXPECT_EQ(b->geometry(), QRect(8, e.top, 140, 25)) << e.name;
        EXPECT_EQ(b->isEnabled(), e.enabled) << e.name;
        EXPECT_FALSE(b->icon().isNull()) << e.name << " has a picture";
    }
    EXPECT_EQ(window.button(StepId::Vendas)->layoutDirection(), Qt::RightToLeft) << "picture on the right";
    const Qt::WindowFlags flags = window.windowFlags();
    // The title bar has only a close button; minimize and maximize are off.
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
}

TEST(TFZelvar, ButtonsAskForTheirStepAndCaptionsChange) {
    TFZelvar window;
    QSignalSpy requested(&window, &TFZelvar::stepRequested);
    window.button(StepId::Produtos)->click();
    ASSERT_EQ(requested.size(), 1);
    // stepRequested carries the StepId as an int; setCaption and setStepEnabled take the same int.
    EXPECT_EQ(requested[0][0].toInt(), static_cast<int>(StepId::Produtos));

    window.setCaption(static_cast<int>(StepId::Empresa), QStringLiteral("Empresa (07/12 04:29)"));
    EXPECT_EQ(window.button(StepId::Empresa)->text(), QStringLiteral("Empresa (07/12 04:29)"));
    window.setStepEnabled(static_cast<int>(StepId::Clientes), true);
    EXPECT_TRUE(window.button(StepId::Clientes)->isEnabled());
}

// The longest caption each button shows, with the widest digits of a time.
TEST(TFZelvar, EveryCaptionWithItsTimeShowsWhole) {
    TFZelvar window;
    window.show();
    for (app::StepId id : app::kAllSteps) {
        const QString caption = app::stepName(id) + QStringLiteral(" (28/08 08:08)");
        window.setCaption(static_cast<int>(id), caption);
        const QPushButton* b = window.button(id);
        // A caption fits when its size hint is no wider than the button's fixed width of 140.
        EXPECT_LE(b->sizeHint().width(), b->width()) << caption.toStdString();
    }
    // When ZELVAR_ARTEFACTS names a folder, a picture of the window is saved there for checking by
    // eye.
    if (const QByteArray folder = qgetenv("ZELVAR_ARTEFACTS"); !folder.isEmpty())
        window.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/window-captions.png"));
}

TEST(TFZelvar, ClosingHidesTheWindowUntilTheProgramEnds) {
    TFZelvar window;
    window.FormShow();
    EXPECT_TRUE(window.isVisible());
    // close returns false and hides the window instead; FormShow brings it back.
    EXPECT_FALSE(window.close()) << "the close is refused";
    EXPECT_FALSE(window.isVisible());
    window.FormShow();
    EXPECT_TRUE(window.isVisible()) << "shown again from the tray";
    // A close goes through only after allowClose.
    window.allowClose();
    EXPECT_TRUE(window.close());
}

TEST(TFZelvar, ThePopupMenuOffersUpdateAndQuit) {
    TFZelvar window;
    const QList<QAction*> actions = window.popupMenu()->actions();
    // Four actions in order; the first has Ctrl+A and the quit action has no shortcut.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Atualizar versão"));
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Atividade"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Verificar"));
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Sair"));
    EXPECT_TRUE(actions[3]->shortcut().isEmpty());
    EXPECT_EQ(window.contextMenuPolicy(), Qt::CustomContextMenu) << "a right click opens the same menu";
}

TEST(TrayIcon, OnlyADoubleClickShowsTheWindow) {
    TFZelvar window;
    TrayIcon tray(window.popupMenu());
    // The tray signal is connected to FormShow here, so the test checks what TrayIcon emits.
    QObject::connect(&tray, &TrayIcon::showWindowRequested, &window, &TFZelvar::FormShow);
    EXPECT_EQ(tray.icon().toolTip(), QStringLiteral("Servidor Dorvak"));
    EXPECT_EQ(tray.icon().contextMenu(), window.popupMenu());

    // A single click (Trigger) leaves the window hidden; a double click shows it, and a second
    // double click leaves it shown.
    Q_EMIT tray.icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(window.isVisible());
    Q_EMIT tray.icon().activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window.isVisible());
    Q_EMIT tray.icon().activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window.isVisible()) << "stays visible, brought to the front";
}

}  // namespace
}  // namespace zelvar::gui

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The offscreen platform must be set before QApplication is built, because the platform is
    // chosen when it is constructed; InitGoogleTest has already removed gtest's own flags from
    // argv.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
