/*
 * Checks the two states of AuditWindow: showWaiting shows the window with a 'Comparando' verdict
 * and empty details, and showResult sets the verdict from its flag and the details from the
 * summary. Also checks that SyncWorker refuses an audit asked for before its start-up.
 */
#include "app/gui/audit_window.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/gui/sync_worker.h"

namespace zelvar::gui {
namespace {

TEST(AuditWindow, SaysItIsComparingThenWhatDiffers) {
    AuditWindow window;
    window.showWaiting();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.verdict().startsWith(QStringLiteral("Comparando")));

    const QString summary = QStringLiteral("Produtos (PAF): 1 diferença(s)\n  preço diferente: 1 (000002)\n");
    window.showResult(summary, false);
    EXPECT_EQ(window.verdict(), QStringLiteral("O retaguarda, o PAF e o balcão não estão em dia."));
    EXPECT_EQ(window.details(), summary);

    window.showWaiting();
    EXPECT_TRUE(window.details().isEmpty()) << "a new audit starts from a clean page";
    window.showResult(QStringLiteral("Tudo em dia.\n"), true);
    EXPECT_EQ(window.verdict(), QStringLiteral("Tudo em dia."));
}

TEST(SyncWorker, AnAuditBeforeStartUpSaysToWait) {
    // With an empty path and alias file, the worker emits auditFinished once, at the audit call,
    // with a wait message and false.
    SyncWorker worker{QString(), store::AliasFile()};
    QSignalSpy finished(&worker, &SyncWorker::auditFinished);
    worker.audit();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(
        finished.at(0).at(0).toString().startsWith(QStringLiteral("A inicialização ainda não terminou")));
    EXPECT_FALSE(finished.at(0).at(1).toBool());
}

}  // namespace
}  // namespace zelvar::gui
