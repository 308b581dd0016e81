#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "store/paradox/write_plan.h"

namespace zelvar::store::paradox {

class WorkingTable;

// The plan that puts a transaction's changes of one table into its files
// (the table writer's, or a test's).
using TablePlanner = std::function<WritePlan(const QString& tablePath, const TableChanges& changes)>;

// The tables one SQLite session's transaction writes in a folder, and the
// commit that puts them into their files: all of them through one journal,
// under the folder's write lock, or none (see Journal, FolderWriteLock).
class FolderWrites {
public:
    explicit FolderWrites(TablePlanner planner) : planner_(std::move(planner)) {}

    // Puts every changed table into its files, once per transaction: the
    // first table SQLite syncs does it for all. Throws store::DbError.
    void commit(const QList<std::pair<QString, const WorkingTable*>>& tables);
    // The transaction ended (committed or rolled back): the next commit is
    // a new one.
    void reset() { committed_ = false; }

private:
    TablePlanner planner_;
    bool committed_ = false;
};

}  // namespace zelvar::store::paradox
