/*
 * Commits one transaction's table changes to a folder's files. commit collects only the tables
 * that changed and takes the folder's write lock. It then checks that every table is in that one
 * folder and that no file has changed since the transaction read it, and asks planner_ for each
 * table's WritePlan. After one more check for engine lock files, Journal applies all the plans
 * together. committed_ makes later commits in the same transaction do nothing until reset.
 */
#include "store/paradox/folder_writes.h"

#include <QFileInfo>

#include "store/error.h"
#include "store/paradox/folder_lock.h"
#include "store/paradox/journal.h"
#include "store/paradox/snapshot.h"
#include "store/paradox/working_table.h"

namespace zelvar::store::paradox {

void FolderWrites::commit(const QList<std::pair<QString, const WorkingTable*>>& tables) {
    // SQLite may sync every table of the transaction, but only the first call writes.
    if (committed_)
        return;
    QList<std::pair<QString, TableChanges>> changed;
    for (const auto& [path, table] : tables)
        if (table->changed())
            changed.append({path, table->changes()});
    // A transaction with no changes counts as committed and never takes the lock.
    if (changed.isEmpty()) {
        committed_ = true;
        return;
    }
    // The first changed table decides the folder, and each other table must share it.
    const QString folder = QFileInfo(changed.first().first).absolutePath();
    const FolderWriteLock lock(folder);
    QList<WritePlan> plans;
    for (const auto& [path, changes] : std::as_const(changed)) {
        if (QFileInfo(path).absolutePath() != folder)
            throw DbError(ErrorKind::Data,
                          QStringLiteral("uma transação grava tabelas de duas pastas: %1 e %2")
                              .arg(folder, QFileInfo(path).absolutePath()));
        // A file whose signature differs from the one the changes were based on aborts the commit
        // before any plan is applied, so nothing is written.
        if (signatureOf(path) != changes.basedOn)
            throw DbError(
                ErrorKind::Statement,
                QStringLiteral("a tabela %1 foi gravada por outro programa durante a transação: nada "
                               "foi gravado, tente de novo")
                    .arg(path));
        plans.append(planner_(path, changes));
    }
    // Engine lock files may have appeared while the plans were being made.
    lock.requireNoEngineLocks();
    Journal(folder).apply(plans);
    // Set only after apply returns, so a commit that threw can be tried again.
    committed_ = true;
}

}  // namespace zelvar::store::paradox
