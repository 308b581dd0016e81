#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <vector>

#include "store/connection.h"

namespace zelvar::sync {

// What one table saw of a step.
struct TableCounts {
    QString table;
    std::int64_t read = 0;
    std::int64_t inserted = 0;
    std::int64_t updated = 0;
    std::int64_t deleted = 0;

    bool moved() const { return inserted || updated || deleted; }
};

// A table as a report names it, with the database it is in:
// "Produto (PAF)", "Produto (balcão)", "Estoque (retaguarda)".
QString tableIn(const store::Connection& database, const QString& table);

// What a step did: the rows it read and wrote, table by table, in the order
// it first touched them. The cycle adds the time taken and the error.
class StepReport {
public:
    void read(const QString& table, std::int64_t rows = 1) { counts(table).read += rows; }
    void inserted(const QString& table, std::int64_t rows = 1) { counts(table).inserted += rows; }
    void updated(const QString& table, std::int64_t rows = 1) { counts(table).updated += rows; }
    void deleted(const QString& table, std::int64_t rows = 1) { counts(table).deleted += rows; }

    // Sales receipts the step imported.
    void receiptsImported(std::int64_t receipts) { receipts_ += receipts; }
    std::int64_t receipts() const { return receipts_; }

    const std::vector<TableCounts>& tables() const { return tables_; }
    // Some row was inserted, updated or deleted.
    bool moved() const;
    // "2 cupons importados; Produtos: 3 incluídos, 2 alterados; Estoque: 1
    // excluído", or "nada mudou" when no row moved.
    QString summary() const;

    // What the step said of its run ("empresa em dia"), in order.
    QStringList notes;
    std::chrono::milliseconds duration{0};
    // Empty when the step completed.
    QString error;

private:
    TableCounts& counts(const QString& table);

    std::vector<TableCounts> tables_;
    std::int64_t receipts_ = 0;
};

}  // namespace zelvar::sync
