#include "export/counter_catch_up.h"

#include <QHash>
#include <QSet>
#include <QSqlRecord>
#include <algorithm>

#include "export/batch_insert.h"
#include "export/positional_statement.h"
#include "export/product_table.h"
#include "store/record.h"
#include "store/text_width.h"
#include "store/transaction.h"

namespace zelvar::exporting {

namespace {

// The columns a rewrite sets, as the products step writes them.
const QStringList kRewritten{
    QStringLiteral("NOME"),          QStringLiteral("GTIN"),        QStringLiteral("DESCRICAO"),
    QStringLiteral("DESCRICAO_PDV"), QStringLiteral("VALOR_VENDA"), QStringLiteral("ESTOQUE_MIN"),
    QStringLiteral("ESTOQUE_MAX"),   QStringLiteral("NCM"),         QStringLiteral("TAXA_IPI"),
    QStringLiteral("TAXA_ISSQN"),    QStringLiteral("TAXA_PIS"),    QStringLiteral("TAXA_COFINS"),
    QStringLiteral("TAXA_ICMS"),     QStringLiteral("CST"),         QStringLiteral("ECF_ICMS_ST")};
// The columns a new counter row takes besides those, copied from the point
// of sale's row; the program's constants come on top, as for any new row.
const QStringList kInsertedAlso{QStringLiteral("ID"), QStringLiteral("CODIGO_INTERNO"),
                                QStringLiteral("CODIGO_BALANCA"), QStringLiteral("ID_UNIDADE_PRODUTO")};
constexpr qsizetype kMostCodes = 500;

struct ProductRow {
    qint64 id = 0;
    QString code;
    QVariantList values;  // kInsertedAlso, then kRewritten
};

QString selectSql(const QString& where) {
    return QStringLiteral("SELECT %1, %2 FROM Produto%3 ORDER BY ID")
        .arg(kInsertedAlso.join(QStringLiteral(", ")), kRewritten.join(QStringLiteral(", ")), where);
}

QString markers(qsizetype count) {
    return QStringList(count, QStringLiteral("?")).join(QStringLiteral(", "));
}

// The rows of a product table: all of them, or those whose code is one of
// codes or whose ID is one of ids.
QList<ProductRow> readRows(store::Connection& connection, const std::optional<QStringList>& codes,
                           const QList<qint64>& ids = {}) {
    QString where;
    if (codes) {
        where = QStringLiteral(" WHERE CODIGO_INTERNO IN (%1)")
                    .arg(markers(std::max<qsizetype>(1, codes->size())));
        if (!ids.isEmpty())
            where += QStringLiteral(" OR ID IN (%1)").arg(markers(ids.size()));
    }
    PositionalStatement query(connection, selectSql(where));
    if (codes) {
        int position = 0;
        for (const QString& code : *codes)
            query.bind(position++, code);
        if (codes->isEmpty())
            query.bind(position++, QString());
        for (qint64 id : ids)
            query.bind(position++, id);
    }
    query.exec();
    QList<ProductRow> rows;
    const int columns = static_cast<int>(kInsertedAlso.size() + kRewritten.size());
    while (query.next()) {
        ProductRow row;
        row.id = store::asInteger(query.value(0));
        // A row without a code still holds its ID.
        row.code = query.value(1).toString();
        for (int i = 0; i < columns; ++i)
            row.values << query.value(i);
        rows << row;
    }
    return rows;
}

// The point of sale's value as the counter's column would hold it.
QVariant asCounterHolds(const QVariant& value, const store::ColumnInfo* column) {
    if (value.isNull() || !column || !column->text)
        return value;
    const QString text = store::asText(value);
    return column->width > 0 ? store::cutToWidth(text, column->width) : text;
}

bool sameValue(const QVariant& wanted, const QVariant& held, const store::ColumnInfo* column) {
    if (wanted.isNull() || held.isNull())
        return wanted.isNull() == held.isNull();
    if (column && column->text)
        return store::asText(wanted) == store::asText(held);
    return store::asNumber(wanted) == store::asNumber(held);
}

}  // namespace

store::DbError counterConflictError(const QList<CounterConflict>& conflicts) {
    QStringList products;
    for (const CounterConflict& conflict : conflicts) {
        products << QStringLiteral("%1 (ID %2, que no balcão é do produto %3)")
                        .arg(conflict.code)
                        .arg(conflict.id)
                        .arg(conflict.holder);
    }
    return store::DbError(
        store::ErrorKind::Data,
        QStringLiteral("%1 produto(s) fora do balcão, que dá o ID do PAF a outro produto: %2")
            .arg(conflicts.size())
            .arg(products.join(QStringLiteral("; "))));
}

CounterCatchUp::CounterCatchUp(store::Connection& pointOfSale, store::Connection& counter)
    : pointOfSale_(pointOfSale), counter_(counter) {}

void CounterCatchUp::run(const std::optional<QStringList>& codes) {
    store::ConnectionUse usePointOfSale(pointOfSale_);
    store::ConnectionUse useCounter(counter_);
    if (codes && codes->size() > kMostCodes)
        return run();
    // The point of sale's product under each code: the first in ID order.
    QList<ProductRow> wanted;
    QSet<QString> seen;
    QList<qint64> ids;
    for (ProductRow& row : readRows(pointOfSale_, codes)) {
        if (row.code.isEmpty() || seen.contains(row.code))
            continue;
        seen.insert(row.code);
        ids << row.id;
        wanted << std::move(row);
    }
    QHash<QString, QList<ProductRow>> heldByCode;
    QHash<qint64, QString> heldById;
    for (ProductRow& row : readRows(counter_, codes, codes ? ids : QList<qint64>())) {
        heldById.insert(row.id, row.code);
        heldByCode[row.code] << std::move(row);
    }

    const store::TableInfo table = counter_.table(QStringLiteral("Produto"));
    QList<const store::ColumnInfo*> columns;
    for (const QString& name : kInsertedAlso + kRewritten)
        columns << table.column(name);
    const qsizetype firstRewritten = kInsertedAlso.size();

    QList<QVariantList> inserts;
    QList<QVariantList> rewrites;
    for (const ProductRow& product : std::as_const(wanted)) {
        QVariantList values;
        for (qsizetype i = 0; i < product.values.size(); ++i)
            values << asCounterHolds(product.values.at(i), columns.at(i));
        const auto held = heldByCode.constFind(product.code);
        if (held == heldByCode.constEnd()) {
            if (heldById.contains(product.id))
                conflicts_.append({product.code, product.id, heldById.value(product.id)});
            else
                inserts << values;
            continue;
        }
        const bool differs = std::any_of(held->begin(), held->end(), [&](const ProductRow& row) {
            for (qsizetype i = firstRewritten; i < values.size(); ++i) {
                if (!sameValue(values.at(i), row.values.at(i), columns.at(i)))
                    return true;
            }
            return false;
        });
        if (differs)
            rewrites << values;
    }
    if (!inserts.isEmpty() || !rewrites.isEmpty())
        write(table, inserts, rewrites);
}

// Adds and rewrites the counter's rows in one transaction.
void CounterCatchUp::write(const store::TableInfo& table, const QList<QVariantList>& inserts,
                           const QList<QVariantList>& rewrites) {
    store::Transaction transaction(counter_);
    BatchInsert insert(counter_, table, QStringLiteral("Produto"), kInsertedAlso + kRewritten,
                       productInsertConstants());
    for (const QVariantList& values : inserts)
        insert.add(values);
    insert.flush();
    if (!rewrites.isEmpty()) {
        QString sql = QStringLiteral("UPDATE Produto SET ");
        for (qsizetype i = 0; i < kRewritten.size(); ++i)
            sql +=
                QStringLiteral("%1%2 = ?").arg(i == 0 ? QString() : QStringLiteral(", "), kRewritten.at(i));
        sql += QStringLiteral(" WHERE ") +
               counter_.dialect().exactEquals(QStringLiteral("Codigo_Interno"), QStringLiteral("Produto"));
        PositionalStatement rewrite(counter_, sql);
        const QList<int> code = rewrite.positions(QStringLiteral("Produto"));
        const qsizetype first = kInsertedAlso.size();
        for (const QVariantList& values : rewrites) {
            for (qsizetype i = first; i < values.size(); ++i)
                rewrite.bind(static_cast<int>(i - first), values.at(i));
            rewrite.bind(code, values.at(1));
            rewrite.exec();
        }
    }
    transaction.commit();
    inserted_ += static_cast<int>(inserts.size());
    rewritten_ += static_cast<int>(rewrites.size());
}

}  // namespace zelvar::exporting
