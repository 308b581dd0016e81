#include "export/stock_export.h"

#include <QHash>
#include <optional>

#include "export/positional_statement.h"
#include "export/product_values.h"
#include "store/dates.h"
#include "store/error.h"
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
               "UPDATE Produto SET Data_Estoque = :Hoje, Qtd_Estoque_Anterior = Qtd_Estoque, Qtd_Estoque = :Estoque "
               "WHERE ") +
           pointOfSale.dialect().exactEquals(QStringLiteral("Codigo_Interno"), QStringLiteral("Produto")) +
           QStringLiteral(" AND (Qtd_Estoque IS NULL OR Qtd_Estoque <> :Estoque)");
}

struct StockTally {
    int recounted = 0;
    int written = 0;
    int refused = 0;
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

    // Writes the quantity; false when the point of sale refuses it.
    bool write(const QString& code, double quantity) {
        statement_.bind(quantity_, quantity);
        statement_.bind(code_, code);
        try {
            statement_.exec();
            return true;
        } catch (const store::DbError&) {
            return false;  // one product never stops the recount
        }
    }

private:
    PositionalStatement statement_;
    QList<int> quantity_;
    QList<int> code_;
};

// Writes every recounted quantity that differs; a refused statement is
// skipped. Throws store::DbError when the recount cannot be read or a
// transaction cannot be committed.
StockTally writeQuantities(store::Databases& db, const QDate& today) {
    const QuantitiesOnHand onHand(db.paf);
    store::Query recount(db.confeccao, kRecountSql);
    recount.bind(QStringLiteral("Data"), stockRecountDate()).exec();
    StockUpdate update(db.paf, today);
    std::optional<store::Transaction> transaction;
    int inTransaction = 0;
    StockTally tally;
    while (recount.next()) {
        const QSqlRecord row = recount.record().qtRecord();
        const QString code = row.value(0).toString();
        const double quantity = asStatementNumber(store::asNumber(row.value(1)));
        ++tally.recounted;
        if (!onHand.differs(code, quantity))
            continue;
        if (!transaction)
            transaction.emplace(db.paf);
        ++(update.write(code, quantity) ? tally.written : tally.refused);
        if (++inTransaction >= kStatementsPerTransaction) {
            transaction->commit();
            transaction.reset();
            inTransaction = 0;
        }
    }
    if (transaction)
        transaction->commit();
    return tally;
}

}  // namespace

QDate stockRecountDate() { return store::dates::zeroDate().date(); }

QString stockRecountSql() { return kRecountSql; }

void StockExport::run(app::StepContext& context) {
    if (context.NFECF == kInstallationWithoutStock)
        return;
    if (!throttle_.admit()) {
        context.note(QStringLiteral("recontagem adiada: a última levou %1 s").arg(throttle_.lastDurationSeconds()));
        return;
    }
    const QDateTime start = context.clock.now();
    const StockTally tally = writeQuantities(context.db, start.date());
    throttle_.completed(start.secsTo(context.clock.now()));
    QString note = QStringLiteral("%1 produtos recontados, %2 com estoque novo").arg(tally.recounted).arg(tally.written);
    if (tally.refused > 0)
        note += QStringLiteral(", %1 recusados pelo PAF").arg(tally.refused);
    context.note(note);
}

}  // namespace zelvar::exporting
