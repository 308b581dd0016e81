#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "app/configuracao.h"
#include "update/version_update.h"

namespace zelvar::gui {

// The version update window: a title over a gauge. About a second after it
// shows, it downloads and unpacks the update package (update::VersionUpdate,
// on a thread of its own while the window keeps painting); then it either
// ends the program and starts the update program, or shows why not and
// closes, leaving the program running. It has no close box and refuses to
// close while it works. Create one for each use and show it with exec().
class TFAtualizarVersaoInternoZelvar : public QDialog {
    Q_OBJECT

public:
    // Reads Tamborel.ini of the current directory, the program's folder.
    explicit TFAtualizarVersaoInternoZelvar(QWidget* parent = nullptr);
    // programFolder: where the package goes and the update program starts.
    // options: the signature key, the CA and the limits of the update.
    TFAtualizarVersaoInternoZelvar(QString programFolder, const app::Configuracao& config,
                                   update::UpdateOptions options = {}, QWidget* parent = nullptr);

    QProgressBar* gauge() const { return GDorvak; }
    QTimer* timer() const { return Timer1; }

public Q_SLOTS:
    // Runs the download procedure once (the timer's tick).
    void Timer1Timer();
    // Progress of the transfer: the first call adopts the announced size as
    // the gauge's maximum, the later ones move the gauge. While no size is
    // announced the gauge runs as a busy bar, without a maximum.
    void FTPDorvakPacketRecvd(qint64 total, qint64 received);

protected:
    // Shows text in a modal box with an OK button, with the error icon when
    // error is set; detail, the underlying cause, goes to standard error.
    virtual void showMessage(const QString& text, const QString& detail, bool error);
    // Asks the program to end (once this window's handler returns).
    virtual void endProgram();

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* addTitle(const QColor& color, int left, int top);
    update::UpdateReport runProcedure();
    void finish(const update::UpdateReport& report);

    QString folder_;
    app::Configuracao config_;
    update::UpdateOptions options_;
    QLabel* Label2;
    QLabel* LAtualizando;
    QProgressBar* GDorvak;
    QTimer* Timer1;
    bool done_ = false;
    int gaugeShift_ = 0;  // sizes beyond the gauge's int range are shifted right
};

}  // namespace zelvar::gui
