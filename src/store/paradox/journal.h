#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "store/paradox/write_plan.h"

namespace zelvar::store::paradox {

// The points of a batch's write a crash may come between.
enum class JournalStage {
    Written,   // the journal is on disk under its temporary name: not yet binding
    Sealed,    // the journal carries its own name: the batch will happen
    Patched,   // one more patch is in its file (the stage's index says which)
    Finished,  // every file is synced and the journal is gone
};

// Puts a batch of writes into a folder's table files so that a crash at any
// point leaves every file either as it was before the batch or as it is
// after it. Every patch goes first into a journal beside the tables, which is
// synced and then given its name in one rename (the batch's point of no
// return); then the patches go into their files, which are synced; then the
// journal goes. A journal found at the next start is put again whole: its
// patches are whole blocks and headers, so putting them twice is harmless.
//
// The engine has no transactions; this journal is ours alone, and the back
// office program neither reads nor needs it.
class Journal {
public:
    explicit Journal(const QString& folder);

    // The journal's name in the folder; the temporary one adds ".tmp".
    static QString fileName();
    QString path() const;

    // Writes the batch. Finishes a journal left by a crash first. Throws
    // store::DbError: Data when a patch names a file outside the folder
    // (nothing written), Connection when a file cannot be written (when that
    // happens after the seal, the journal stays and the next recover() or
    // apply() finishes the batch).
    void apply(const QList<WritePlan>& plans);

    // Finishes the batch a crash interrupted, and forgets a journal that was
    // never sealed. True when a batch was finished. Throws DbError (Data)
    // when the journal does not read back as written, writing nothing: the
    // tables may be half-written, and only a person can tell how.
    bool recover();

    // Tests: called at each stage (for Patched, with the patch's index). A
    // throw there stands for a crash: nothing after it runs.
    std::function<void(JournalStage, int)> onStage;

private:
    void reach(JournalStage stage, int index = 0);
    void putPatches(const QList<FilePatch>& patches);

    QString folder_;
};

}  // namespace zelvar::store::paradox
