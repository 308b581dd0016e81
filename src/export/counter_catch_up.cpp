#include "export/counter_catch_up.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QSqlRecord>
#include <algorithm>

#include "export/product_table.h"
#include "store/batch_insert.h"
#include "store/positional_statement.h"
#include "store/record.h"
#include "store/text_width.h"
#include "store/transaction.h"

namespace zelvar::exporting {

namespace {

// The columns a rewrite sets, as the products step writes them.
const QStringList kRewritten = productRewriteColumns(ProductTarget::Counter, false);
// The columns a new counter row takes besides those, copied from the point
// of sale's row; the program's constants come on top, as for any new row.
const QStringList kInsertedAlso{QStringLiteral("ID"), QStringLiteral("CODIGO_INTERNO"),
                                QStringLiteral("CODIGO_BALANCA"), QStringLiteral("ID_UNIDADE_PRODUTO")};
constexpr qsizetype kMostCodes = 500;

QString selectSql(const QString& where) {
    return QStringLiteral("SELECT %1, %2 FROM Produto%3 ORDER BY ID")
        .arg(kInsertedAlso.join(QStringLiteral(", ")), kRewritten.join(QStringLiteral(", ")), where);
}

QString markers(qsizetype count) {
    return QStringList(count, QStringLiteral("?")).join(QStringLiteral(", "));
}

// Visits the rows of a product table (kInsertedAlso, then kRewritten): all
// of them, or those whose code is one of codes or whose ID is one of ids.
template <typename Visit>
void readRows(store::Connection& connection, const std::optional<QStringList>& codes,
              const QList<qint64>& ids, Visit visit) {
    QString where;
    if (codes) {
        where = QStringLiteral(" WHERE CODIGO_INTERNO IN (%1)")
                    .arg(markers(std::max<qsizetype>(1, codes->size())));
        if (!ids.isEmpty())
            where += QStringLiteral(" OR ID IN (%1)").arg(markers(ids.size()));
    }
    store::PositionalStatement query(connection, selectSql(where));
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
    const int columns = static_cast<int>(kInsertedAlso.size() + kRewritten.size());
    QVariantList values;
    while (query.next()) {
        values.clear();
        for (int i = 0; i < columns; ++i)
            values << query.value(i);
        visit(values);
    }
}

// The point of sale's value as the counter's column would hold it.
QVariant asCounterHolds(const QVariant& value, const store::ColumnInfo* column) {
    if (value.isNull() || !column || !column->text)
        return value;
    const QString text = store::asText(value);
    return column->width > 0 ? store::cutToWidth(text, column->width) : text;
}

// A digest of a row's rewritten columns, so that a whole table's rows can be
// compared without keeping them: texts as texts, numbers to the last digit.
QByteArray digestOf(const QVariantList& values, const QList<const store::ColumnInfo*>& columns) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (qsizetype i = kInsertedAlso.size(); i < values.size(); ++i) {
        const QVariant& value = values.at(i);
        const store::ColumnInfo* column = columns.at(i);
        if (value.isNull())
            hash.addData(QByteArrayView("\x01N"));
        else if (column && column->text)
            hash.addData(store::asText(value).toUtf8());
        else
            hash.addData(QByteArray::number(store::asNumber(value), 'g', 17));
        hash.addData(QByteArrayView("\x1f"));
    }
    return hash.result();
}

}  // namespace

sync::ItemsLeftOut counterConflictError(const QList<CounterConflict>& conflicts) {
    QStringList products;
    for (const CounterConflict& conflict : conflicts) {
        products << QStringLiteral("%1 (ID %2, que no balcão é do produto %3)")
                        .arg(conflict.code)
                        .arg(conflict.id)
                        .arg(conflict.holder);
    }
    return sync::ItemsLeftOut(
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
    const store::TableInfo table = counter_.table(QStringLiteral("Produto"));
    QList<const store::ColumnInfo*> columns;
    for (const QString& name : kInsertedAlso + kRewritten)
        columns << table.column(name);

    // What the counter holds: by code, the digests of its rows; by ID, the
    // code (a row without a code still holds its ID).
    QHash<QString, QList<QByteArray>> heldByCode;
    QHash<qint64, QString> heldById;
    const auto hold = [&](const QVariantList& row) {
        const QString code = row.at(1).toString();
        heldById.insert(store::asInteger(row.at(0)), code);
        heldByCode[code] << digestOf(row, columns);
    };
    // The point of sale's product under each code (the first in ID order),
    // kept only when the counter lacks it or holds it otherwise.
    QList<QVariantList> inserts;
    QList<QVariantList> rewrites;
    QSet<QString> seen;
    const auto compare = [&](const QVariantList& row) {
        const QString code = row.at(1).toString();
        if (code.isEmpty() || seen.contains(code))
            return;
        seen.insert(code);
        const qint64 id = store::asInteger(row.at(0));
        QVariantList values;
        for (qsizetype i = 0; i < row.size(); ++i)
            values << asCounterHolds(row.at(i), columns.at(i));
        const auto held = heldByCode.constFind(code);
        if (held != heldByCode.constEnd()) {
            const QByteArray digest = digestOf(values, columns);
            if (std::any_of(held->begin(), held->end(),
                            [&](const QByteArray& other) { return other != digest; }))
                rewrites << values;
        } else if (heldById.contains(id)) {
            conflicts_.append({code, id, heldById.value(id)});
        } else {
            inserts << values;
        }
    };
    if (!codes) {
        // The whole tables: the counter's digests, then the point of sale's
        // rows one at a time, so that memory holds only what differs.
        readRows(counter_, std::nullopt, {}, hold);
        readRows(pointOfSale_, std::nullopt, {}, compare);
    } else {
        // A few products: the counter's rows by their codes and their IDs.
        QList<QVariantList> wanted;
        QList<qint64> ids;
        readRows(pointOfSale_, codes, {}, [&](const QVariantList& row) {
            wanted << row;
            ids << store::asInteger(row.at(0));
        });
        readRows(counter_, codes, ids, hold);
        for (const QVariantList& row : std::as_const(wanted))
            compare(row);
    }
    if (!inserts.isEmpty() || !rewrites.isEmpty())
        write(table, inserts, rewrites);
}

// Adds and rewrites the counter's rows in one transaction.
void CounterCatchUp::write(const store::TableInfo& table, const QList<QVariantList>& inserts,
                           const QList<QVariantList>& rewrites) {
    store::Transaction transaction(counter_);
    QList<store::BatchColumn> columns;
    for (const QString& name : kInsertedAlso + kRewritten)
        columns.append({name, {}});
    store::BatchInsert insert(counter_, table, QStringLiteral("Produto"), columns + productInsertConstants(),
                              store::BatchInsert::Sending::WhenFull);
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
        store::PositionalStatement rewrite(counter_, sql);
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
