#include "export/stock_export.h"

#include <QHash>
#include <future>
#include <utility>

#include "export/pending_movements.h"
#include "export/product_values.h"
#include "export/simulated_products.h"
#include "store/batch_insert.h"
#include "store/dates.h"
#include "store/error.h"
#include "store/positional_statement.h"
#include "store/query.h"
#include "store/transaction.h"

namespace zelvar::exporting {

namespace {

const QString kRecountSql = QStringLiteral(
    "SELECT Produto, SUM(Quantidade) Estoque \n"
    "FROM Estoque\n"
    "WHERE Estoque.Cancelado = 'F'\n"
    "  AND Produto IN (SELECT Produto FROM Estoque WHERE Data >= :Data)\n"
    "GROUP BY Produto");

// Statements per transaction: one commit per few hundred products written.
constexpr int kStatementsPerTransaction = 500;

// The point of sale's quantities by product code, read once per run, so that
// an unchanged product costs no statement at all.
class QuantitiesOnHand {
public:
    explicit QuantitiesOnHand(store::Connection& pointOfSale) {
        store::Query query(pointOfSale, QStringLiteral("SELECT Codigo_Interno, Qtd_Estoque FROM Produto"));
        query.exec();
        while (query.next()) {
            const QSqlRecord row = query.record().qtRecord();
            add(row.value(0).toString(), row.value(1));
        }
    }

    // Products the point of sale will hold without a quantity: in a dry run,
    // those the products step would have added.
    void addWithoutQuantity(const QStringList& codes) {
        for (const QString& code : codes)
            add(code, QVariant());
    }

    // Whether the guarded statement would change a row: the point of sale
    // holds the product with no quantity or another one.
    bool differs(const QString& code, double quantity) const {
        const auto found = held_.constFind(code);
        if (found == held_.constEnd())
            return false;
        return found->uneven || found->empty || found->quantity != quantity;
    }

private:
    struct Held {
        double quantity = 0;
        bool empty = false;
        bool uneven = false;  // several rows with this code, not all alike
    };

    void add(const QString& code, const QVariant& quantity) {
        const Held row{quantity.isNull() ? 0.0 : store::asNumber(quantity), quantity.isNull(), false};
        auto found = held_.find(code);
        if (found == held_.end())
            held_.insert(code, row);
        else if (found->empty != row.empty || found->quantity != row.quantity)
            found->uneven = true;
    }

    QHash<QString, Held> held_;
};

QString stockUpdateSql(const store::Connection& pointOfSale) {
    return QStringLiteral(
               "UPDATE Produto SET Data_Estoque = :Hoje, Qtd_Estoque_Anterior = Qtd_Estoque, Qtd_Estoque = "
               ":Estoque "
               "WHERE ") +
           pointOfSale.dialect().exactEquals(QStringLiteral("Codigo_Interno"), QStringLiteral("Produto")) +
           QStringLiteral(" AND (Qtd_Estoque IS NULL OR Qtd_Estoque <> :Estoque)");
}

// A product whose quantity the point of sale refused, with the engine's word.
struct RefusedProduct {
    QString code;
    QString error;
};

struct StockTally {
    int recounted = 0;
    int written = 0;
    QList<RefusedProduct> refused;
};

// The guarded statement of one product, its markers found once.
class StockUpdate {
public:
    StockUpdate(store::Connection& pointOfSale, const QDate& today)
        : statement_(pointOfSale, stockUpdateSql(pointOfSale)),
          quantity_(statement_.positions(QStringLiteral("Estoque"))),
          code_(statement_.positions(QStringLiteral("Produto"))) {
        statement_.bind(statement_.positions(QStringLiteral("Hoje")), today);
    }

    // Writes the quantity. Throws store::DbError when the point of sale
    // refuses it.
    void write(const QString& code, double quantity) {
        statement_.bind(quantity_, quantity);
        statement_.bind(code_, code);
        statement_.exec();
    }

private:
    store::PositionalStatement statement_;
    QList<int> quantity_;
    QList<int> code_;
};

// A lost server ends the run; anything else is one product's fault.
void rethrowIfConnectionLost(const store::DbError& error) {
    if (error.kind() == store::ErrorKind::Connection)
        throw error;
}

// Writes the quantities a few hundred per transaction. A batch the point of
// sale fails (a refused product can take the whole transaction with it) is
// written again one statement per product, so that only the refused products
// stay out, each one recorded.
class StockWriter {
public:
    StockWriter(store::Connection& pointOfSale, const QDate& today, StockTally& tally)
        : pointOfSale_(pointOfSale), update_(pointOfSale, today), tally_(tally) {}

    void add(const QString& code, double quantity) {
        batch_.append({code, quantity});
        if (batch_.size() >= kStatementsPerTransaction)
            flush();
    }

    // Writes what is queued. Throws store::DbError when the connection is lost.
    void flush() {
        if (batch_.isEmpty())
            return;
        try {
            store::Transaction transaction(pointOfSale_);
            for (const auto& [code, quantity] : std::as_const(batch_))
                update_.write(code, quantity);
            transaction.commit();
            tally_.written += static_cast<int>(batch_.size());
        } catch (const store::DbError& error) {
            rethrowIfConnectionLost(error);
            writeOneByOne();
        }
        batch_.clear();
    }

private:
    void writeOneByOne() {
        for (const auto& [code, quantity] : std::as_const(batch_)) {
            try {
                update_.write(code, quantity);
                ++tally_.written;
            } catch (const store::DbError& error) {
                rethrowIfConnectionLost(error);
                tally_.refused.append({code, error.message().trimmed()});
            }
        }
    }

    store::Connection& pointOfSale_;
    StockUpdate update_;
    StockTally& tally_;
    QList<std::pair<QString, double>> batch_;
};

// Reads the point of sale's quantities on a thread of its own, over a
// connection of its own, while the caller waits for the recount: the server
// takes about a second to sum a million movements, and the point of sale's
// hundred thousand quantities come in that time. The future's get() throws
// what the reading threw (store::DbError).
std::future<QuantitiesOnHand> readOnHandAside(const store::Connection& pointOfSale) {
    return std::async(std::launch::async, [connection = pointOfSale.twin()]() mutable {
        QuantitiesOnHand onHand(*connection);
        connection.reset();  // closed on the thread that opened it
        return onHand;
    });
}

// A recounted quantity the point of sale does not hold yet.
struct ChangedQuantity {
    QString code;
    double quantity = 0;
};

// The quantities of the recount that differ from those the point of sale
// holds. pending: what movements not written yet add (in a dry run, those
// the sales step would have written), by product.
QList<ChangedQuantity> changedQuantities(store::Query& recount, const QuantitiesOnHand& onHand,
                                         QHash<QString, double> pending, StockTally& tally) {
    QList<ChangedQuantity> changed;
    const auto recounted = [&](const QString& code, double sum) {
        const double quantity = asStatementNumber(sum);
        ++tally.recounted;
        if (onHand.differs(code, quantity))
            changed.append({code, quantity});
    };
    while (recount.next()) {
        const QSqlRecord row = recount.record().qtRecord();
        const QString code = row.value(0).toString();
        recounted(code, store::asNumber(row.value(1)) + pending.take(code));
    }
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it)
        recounted(it.key(), it.value());
    return changed;
}

const QString kSessionQuantities = QStringLiteral("EstoqueRecontado");

// The quantities in a table of the point of sale's session, with the column
// type and collation of the codes they join. The session must stay open
// while the table is used.
void loadSessionQuantities(store::Connection& pointOfSale, const QList<ChangedQuantity>& changed) {
    store::Query::execute(pointOfSale,
                          QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + kSessionQuantities);
    store::Query::execute(pointOfSale, QStringLiteral("CREATE TEMPORARY TABLE ") + kSessionQuantities +
                                           QStringLiteral(" (Estoque DOUBLE, KEY (Produto)) "
                                                          "SELECT Codigo_Interno AS Produto FROM Produto "
                                                          "WHERE 1 = 0"));
    const store::ColumnInfo* code =
        pointOfSale.table(QStringLiteral("Produto")).column(QStringLiteral("Codigo_Interno"));
    store::ColumnInfo produto = code ? *code : store::ColumnInfo{};
    produto.name = QStringLiteral("Produto");
    produto.text = true;
    const store::TableInfo table(kSessionQuantities, {produto, store::ColumnInfo{QStringLiteral("Estoque"),
                                                                                 QStringLiteral("DOUBLE")}});
    store::BatchInsert insert(pointOfSale, table, kSessionQuantities,
                              store::boundColumns({"Produto", "Estoque"}),
                              store::BatchInsert::Sending::WhenFull);
    for (const ChangedQuantity& row : changed)
        insert.add({row.code, row.quantity});
    insert.flush();
}

// The guarded statement of every product at once: the same assignments and
// guard as one product's, the values taken from the session's table.
QString joinedUpdateSql(const store::Connection& pointOfSale) {
    return QStringLiteral("UPDATE Produto JOIN ") + kSessionQuantities + QStringLiteral(" R ON ") +
           pointOfSale.dialect().exactlyEqualColumns(QStringLiteral("Produto.Codigo_Interno"),
                                                     QStringLiteral("R.Produto")) +
           QStringLiteral(
               " SET Produto.Data_Estoque = :Hoje, Produto.Qtd_Estoque_Anterior = Produto.Qtd_Estoque, "
               "Produto.Qtd_Estoque = R.Estoque "
               "WHERE (Produto.Qtd_Estoque IS NULL OR Produto.Qtd_Estoque <> R.Estoque)");
}

// Writes every quantity in one statement, which the point of sale takes whole
// or not at all. Returns false when it refused it (one refused product fails
// the statement, and none is written), so that the products go a batch at a
// time instead. Throws store::DbError when the connection is lost.
bool writtenTogether(store::Connection& pointOfSale, const QDate& today,
                     const QList<ChangedQuantity>& changed) {
    const store::ConnectionUse session(pointOfSale);
    try {
        loadSessionQuantities(pointOfSale, changed);
        store::Query update(pointOfSale, joinedUpdateSql(pointOfSale));
        update.bind(QStringLiteral("Hoje"), today).exec();
        store::Query::execute(pointOfSale, QStringLiteral("DROP TEMPORARY TABLE ") + kSessionQuantities);
        return true;
    } catch (const store::DbError& error) {
        rethrowIfConnectionLost(error);
        return false;
    }
}

// Writes every recounted quantity that differs; a refused product is skipped
// and recorded. Throws store::DbError when the recount cannot be read or the
// point of sale is lost.
StockTally writeQuantities(store::Databases& db, const QDate& today) {
    const store::ConnectionUse pointOfSale(db.paf);
    std::future<QuantitiesOnHand> reading = readOnHandAside(db.paf);
    StockTally tally;
    store::Query recount(db.confeccao, kRecountSql);
    recount.bind(QStringLiteral("Data"), stockRecountDate()).exec();
    QuantitiesOnHand onHand = reading.get();
    onHand.addWithoutQuantity(simulatedProductCodes(db.paf));
    const QList<ChangedQuantity> changed =
        changedQuantities(recount, onHand, pendingMovements(db.confeccao), tally);
    if (changed.size() >= kQuantitiesWrittenTogether && db.paf.dialect().updatesJoinedToSessionTables() &&
        !db.paf.simulatesWrites() && writtenTogether(db.paf, today, changed)) {
        tally.written = static_cast<int>(changed.size());
        return tally;
    }
    StockWriter writer(db.paf, today, tally);
    for (const ChangedQuantity& row : changed)
        writer.add(row.code, row.quantity);
    writer.flush();
    return tally;
}

// The failure that reports the refused products, once the others are written.
sync::ItemsLeftOut refusedProductsError(const QList<RefusedProduct>& refused) {
    QStringList products;
    for (const RefusedProduct& product : refused)
        products << QStringLiteral("%1 (%2)").arg(product.code, product.error);
    return sync::ItemsLeftOut(
        store::ErrorKind::Statement,
        QStringLiteral("o PAF recusou o estoque de %1 produto(s), os demais foram gravados: %2")
            .arg(refused.size())
            .arg(products.join(QStringLiteral("; "))));
}

}  // namespace

QDate stockRecountDate() {
    return store::dates::zeroDate().date();
}

QString stockRecountSql() {
    return kRecountSql;
}

void StockExport::run(sync::StepContext& context) {
    if (context.NFECF == kInstallationWithoutStock)
        return;
    if (!throttle_.admit()) {
        context.note(
            QStringLiteral("recontagem adiada: a última levou %1 s").arg(throttle_.lastDurationSeconds()));
        return;
    }
    const QDateTime start = context.clock.now();
    const StockTally tally = writeQuantities(context.db, start.date());
    // The run went through every product: a refused one does not make the
    // next recount come sooner.
    throttle_.completed(start.secsTo(context.clock.now()));
    context.report.read(sync::tableIn(context.db.confeccao, QStringLiteral("Estoque")), tally.recounted);
    context.report.updated(sync::tableIn(context.db.paf, QStringLiteral("Produto")), tally.written);
    context.note(QStringLiteral("%1 produtos recontados, %2 com estoque novo")
                     .arg(tally.recounted)
                     .arg(tally.written));
    if (!tally.refused.isEmpty())
        throw refusedProductsError(tally.refused);
}

}  // namespace zelvar::exporting
