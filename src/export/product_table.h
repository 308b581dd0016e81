#pragma once

#include <memory>

#include "export/product_values.h"
#include "store/batch_insert.h"
#include "store/catalogue.h"
#include "store/connection.h"
#include "store/positional_statement.h"

namespace zelvar::exporting {

// The two product tables the export writes.
enum class ProductTarget {
    PointOfSale,  // Produto of PAF: with the tax amount and the back-office stamp
    Counter,      // Produto of Balcao: neither
};

// The columns of a new row in the order its statement lists them, the
// program's constants last.
QList<store::BatchColumn> productInsertColumns(ProductTarget target, bool withScaleCode, bool withTaxAmount);
// The columns every new row takes as the program's own constants.
QList<store::BatchColumn> productInsertConstants();
// The columns a rewrite sets, in the order the statement lists them.
QStringList productRewriteColumns(ProductTarget target, bool withTaxAmount);

// One column of a product's row as the export leaves it in a target: the
// value a rewrite sets and the value an insert sets (they differ only in the
// descriptions, stored with their quotes by an insert), texts cut to the
// target's widths. The unit is set by the insert alone.
struct WrittenColumn {
    QString name;
    QVariant rewritten;
    QVariant inserted;
};

// The columns of a product's row that tell what the till sells, as the
// export writes them into table (the stamp, the ID, the scale code and the
// constants left out).
QList<WrittenColumn> writtenProductColumns(const ProductValues& product, ProductTarget target,
                                           bool withTaxAmount, const store::TableInfo& table,
                                           const store::Connection& connection);

// One target's Produto as the products export writes it: a rewrite statement
// for a product it holds, queued multi-row inserts for a new one. Every text
// is cut to the target column's width, in the statement as in the insert, so
// that a strict server never refuses a product for a long text.
class ProductTable {
public:
    // Writes through connection into tableName ("Produto", or "mini.Produto"
    // for the counter reached from the point of sale), whose columns the
    // catalogue entry table declares. writesTaxAmount: the point of sale's
    // IMPOSTO is written (not in installation 521); ignored for the counter.
    ProductTable(store::Connection& connection, const store::TableInfo& table, const QString& tableName,
                 ProductTarget target, bool writesTaxAmount);
    ~ProductTable();
    ProductTable(const ProductTable&) = delete;
    ProductTable& operator=(const ProductTable&) = delete;

    // Rewrites every row whose Codigo_Interno equals the code exactly with the
    // product's cleaned description, prices and fiscal codes; ID, unit, scale
    // code and the constants stay. Returns the rows matched.
    int rewrite(const ProductValues& product);
    // Queues a new row under that ID, with the description as stored.
    void insert(const ProductValues& product, qint64 id);
    // Sends the queued inserts. Throws store::DbError.
    void flush();
    // Writes the new rows of one shape that the last flush sent, rows of
    // them, into another table too, from the same bulk load's file (see
    // store::BatchInsert::reloadInto): columns are the other table's.
    // Returns false, writing nothing, when they did not all go in one load.
    // Throws store::DbError.
    bool reloadLastInserts(bool withScaleCode, qsizetype rows, const QString& tableName,
                           const store::TableInfo& target, const QList<store::BatchColumn>& columns);

private:
    struct Rewrite;  // the statement and how each of its columns is bound
    struct Insert;   // the statement and the values of one shape of new row

    Rewrite& rewriteStatement();
    Insert& insertFor(bool withScaleCode);

    store::Connection& connection_;
    store::TableInfo table_;
    QString tableName_;
    ProductTarget target_;
    bool writesTaxAmount_;
    std::unique_ptr<Rewrite> rewrite_;
    std::unique_ptr<Insert> withScaleCode_;
    std::unique_ptr<Insert> withoutScaleCode_;
};

}  // namespace zelvar::exporting
