/*
 * Turns the items of changed open orders into pre-sale lines at the counter, keyed by each item's
 * Chave2 in PreVendaDorvak. ItemReader runs two selections and keeps each item once. It works out
 * each item's carried stamp and leaves out the items that cannot be written: no header number, an
 * order already left out, or no net price. LineWriter then takes one stamp batch at a time. It
 * resolves the counter's products, creating the missing ones through MissingProducts, and learns
 * which items already have lines and each header's largest line number. In one transaction it then
 * rewrites existing lines and inserts new ones. Reader and writer share one StampCap, which
 * receives the stamp of every item left out and through which every written stamp passes.
 */
#include "presale/order_items.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <cmath>
#include <optional>

#include "export/product_values.h"
#include "export/simulated_products.h"
#include "export/stamps.h"
#include "presale/missing_products.h"
#include "presale/stamped_rows.h"
#include "store/batch_insert.h"
#include "store/positional_statement.h"
#include "store/query.h"
#include "store/table.h"
#include "store/transaction.h"
#include "store/value_list_query.h"

namespace zelvar::presale {

namespace {

// The items of the open orders that changed (changed: a condition on
// :Sincronizacao, the item's stamp or its order's). Both stamps are selected too: the
// line carries the newer, which is the next run's high-water mark.
QString itemsSql(const char* changed) {
    // Preco is the net unit price. The item's share of the order's value discount is taken from
    // its gross; that share is in proportion to the order's sum of quantity × price over all its
    // MovimentoPedidos rows. The result is divided by |quantity|, then the item and order
    // percentage discounts come off. Price 10, quantity 2, order sum 50, DescontoValor 5,
    // DescontoItem 10: (20 - 2·10·5/50)/2 - 10·10/100 = 9 - 1 = 8.00. A zero quantity or a zero
    // order sum makes it NULL through NULLIF.
    return QStringLiteral(
               "SELECT MovimentoPedidos.Lote, Pedidos.Documento, MovimentoPedidos.Chave1, "
               "MovimentoPedidos.Chave2, "
               "MovimentoPedidos.Produto, MovimentoPedidos.Quantidade, Cad_Produtos.Unidade, "
               "Cad_Produtos.CodigoBarras, Cad_Produtos.PIS, Cad_Produtos.Cofins, Cad_Produtos.ISS, "
               "Cad_Produtos.Descricao, Cad_Produtos.Minimo, Cad_Produtos.Maximo, Cad_Produtos.CF, "
               "MovimentoPedidos.IPI, MovimentoPedidos.ICMS, Cad_Produtos.ST, Cad_Produtos.Transparencia, "
               "MovimentoPedidos.Sincronizacao, Pedidos.Sincronizacao SincronizacaoPedido,\n"
               "  Round((ABS(MovimentoPedidos.Preco * MovimentoPedidos.Quantidade) -  \n"
               "  MovimentoPedidos.Quantidade * MovimentoPedidos.Preco * COALESCE(Pedidos.DescontoValor, 0) "
               "\n"
               "  / NULLIF((SELECT SUM(M1.Quantidade * M1.Preco) FROM MovimentoPedidos M1 WHERE M1.Chave1 = "
               "MovimentoPedidos.Chave1), 0)) / NULLIF(ABS(Quantidade), 0) -\n"
               "  COALESCE(MovimentoPedidos.Preco * MovimentoPedidos.DescontoItem / 100, 0) -\n"
               "  COALESCE(MovimentoPedidos.Preco * Pedidos.DescontoPer / 100, 0), 2) Preco\n"
               "FROM MovimentoPedidos\n"
               "  INNER JOIN Pedidos\n"
               "  ON MovimentoPedidos.Chave1 = Pedidos.Chave\n"
               "  INNER JOIN Cad_Produtos\n"
               "  ON MovimentoPedidos.Produto = Cad_Produtos.Produto\n"
               "WHERE %1\n"
               "  AND Pedidos.Cancelado IS NULL\n"
               "  AND Pedidos.ER = 'T'\n"
               "  AND Tipo = 'Saída2'\n"
               "  AND Pedidos.Atendido = 'F'\n"
               "  AND Cad_Produtos.Produto <> ''\n"
               "  AND MovimentoPedidos.Preco > 0")
        .arg(QLatin1String(changed));
}

// A line is found by the item's Chave2 in PreVendaDorvak. Its ID, header and ITEM number stay as
// they were inserted.
const QString kRewriteSql = QStringLiteral(
    "UPDATE Pre_Venda_Detalhe SET ID_Produto = :Produto, GTIN_Produto = :Gtin, NOME_Produto = :Nome, "
    "ECF_ICMS_ST = :Ecf\n"
    ", Quantidade = :Quantidade, Valor_Unitario = :Unitario, Valor_Total = :Total, Unidade_Produto = "
    ":Unidade\n"
    ", Lote = :Lote, SincronizacaoDorvak = :Sincronizacao WHERE PreVendaDorvak = :Chave");

const QString kLineTable = QStringLiteral("Pre_Venda_Detalhe");

// Items per transaction, at least (a batch runs on to the next stamp).
constexpr qsizetype kBatchItems = 2000;
// Above this many items, the counter's keys are read whole, once.
constexpr qsizetype kReadAllKeysAbove = 5000;

// One order item to write. header is the ID that its order's document number gives, and product is
// the back-office data used should the counter lack the product.
struct Item {
    QString chave1;
    qint64 chave2 = 0;
    qint64 header = 0;
    QString lote;
    QString unidade;
    double quantidade = 0;
    double preco = 0;
    QDateTime stamp;  // as the line carries it
    ItemProduct product;
};

// A product as the counter holds it.
struct CounterProduct {
    qint64 id = 0;
    QString gtin;
    QString nome;
    QString ecfIcmsSt;
};

// |quantity| × price on the cent, halves to the even cent.
double lineTotal(double quantity, double price) {
    // Under the default rounding mode, quantity -1 at 0.125 gives 12.5 cents, hence 0.12, while
    // price 0.375 gives 37.5 cents, hence 0.38. The quantity's sign never reaches the total.
    return std::nearbyint(std::abs(quantity) * price * 100) / 100;
}

// The name as a rewrite carries it: without quotes and backslashes.
QString rewrittenName(QString name) {
    // Each of the three characters is removed wherever it occurs: a'b"c\d becomes abcd.
    return name.remove(u'\'').remove(u'"').remove(u'\\');
}

// The positions of the item query's columns.
struct ItemColumns {
    // Every column is resolved by name once per query, so each row is then read by index.
    explicit ItemColumns(const store::PositionalStatement& query) {
        const auto column = [&query](const char* name) {
            return query.requiredColumn(QString::fromLatin1(name));
        };
        chave1 = column("Chave1");
        chave2 = column("Chave2");
        documento = column("Documento");
        lote = column("Lote");
        produto = column("Produto");
        quantidade = column("Quantidade");
        unidade = column("Unidade");
        codigoBarras = column("CodigoBarras");
        descricao = column("Descricao");
        cf = column("CF");
        st = column("ST");
        minimo = column("Minimo");
        maximo = column("Maximo");
        ipi = column("IPI");
        icms = column("ICMS");
        iss = column("ISS");
        pis = column("PIS");
        cofins = column("Cofins");
        transparencia = column("Transparencia");
        preco = column("Preco");
        sincronizacao = column("Sincronizacao");
        sincronizacaoPedido = column("SincronizacaoPedido");
    }

    int chave1, chave2, documento, lote, produto, quantidade, unidade, codigoBarras, descricao, cf, st,
        minimo, maximo, ipi, icms, iss, pis, cofins, transparencia, preco, sincronizacao, sincronizacaoPedido;
};

// preco is the net unit price the query computed. MissingProducts takes it as the sale price of
// any product it creates.
ItemProduct productOf(const store::PositionalStatement& row, const ItemColumns& c, double preco) {
    const auto text = [&row](int column) { return store::asText(row.value(column)); };
    const auto number = [&row](int column) { return store::asNumber(row.value(column)); };
    ItemProduct p;
    p.code = text(c.produto);
    p.unidade = text(c.unidade);
    p.codigoBarras = text(c.codigoBarras);
    p.descricao = text(c.descricao);
    p.cf = text(c.cf);
    p.st = text(c.st);
    p.preco = preco;
    p.minimo = number(c.minimo);
    p.maximo = number(c.maximo);
    p.ipi = number(c.ipi);
    p.icms = number(c.icms);
    p.iss = number(c.iss);
    p.pis = number(c.pis);
    p.cofins = number(c.cofins);
    p.transparencia = number(c.transparencia);
    return p;
}

// Reads the items of one selection into items, but those already read;
// the items that cannot be written go to leftOut.
class ItemReader {
public:
    // The clock is read once per reader, so both selections are carried against the same instant.
    // cap is the run's cap, which the writer shares.
    ItemReader(sync::StepContext& context, LeftOut& leftOut, StampCap& cap)
        : context_(context), leftOut_(leftOut), cap_(cap), runClock_(context.clock.now()) {}

    // seen_ spans both reads, so an item that both selections match is taken only from the first.
    void read(const char* changed, const QDateTime& mark) {
        store::PositionalStatement query(context_.db.confeccao, itemsSql(changed));
        query.bind(query.positions(QStringLiteral("Sincronizacao")),
                   exporting::stampBinding(context_.db.confeccao, mark));
        query.exec();
        const ItemColumns c(query);
        while (query.next()) {
            const qint64 chave2 = store::asInteger(query.value(c.chave2));
            if (seen_.contains(chave2))
                continue;
            seen_.insert(chave2);
            readItem(query, c, chave2);
        }
    }

    QList<Item>& items() { return items_; }
    // Counts the distinct items met, including those left out.
    int rowsRead() const { return static_cast<int>(seen_.size()); }

private:
    // The stamp is worked out before the checks so that a left-out item still hands it to cap_. A
    // missing header ID records the order. An order that leftOut already holds adds no new entry.
    // A NULL net price records the item.
    void readItem(const store::PositionalStatement& row, const ItemColumns& c, qint64 chave2) {
        Item item;
        item.chave1 = store::asText(row.value(c.chave1));
        item.chave2 = chave2;
        const QDateTime itemStamp = exporting::fullStampOf(row.value(c.sincronizacao));
        const QDateTime orderStamp = exporting::fullStampOf(row.value(c.sincronizacaoPedido));
        item.stamp = exporting::carriedStamp(std::max(itemStamp, orderStamp), runClock_);
        const QString documento = store::asText(row.value(c.documento));
        const std::optional<qint64> header = headerIdOf(documento);
        if (!header) {
            leftOut_.orderWithoutNumber(item.chave1, documento);
            cap_.leaveOut(item.stamp);
            return;
        }
        if (leftOut_.holdsOrder(item.chave1)) {
            cap_.leaveOut(item.stamp);
            return;
        }
        const QVariant preco = row.value(c.preco);
        if (preco.isNull()) {
            leftOut_.item(
                item.chave1, item.chave2,
                QStringLiteral("o preço líquido não pode ser calculado (quantidade zero ou pedido de "
                               "total zero)"));
            cap_.leaveOut(item.stamp);
            return;
        }
        item.header = *header;
        item.lote = store::asText(row.value(c.lote));
        item.unidade = store::asText(row.value(c.unidade));
        item.quantidade = store::asNumber(row.value(c.quantidade));
        item.preco = store::asNumber(preco);
        item.product = productOf(row, c, item.preco);
        items_.append(item);
    }

    sync::StepContext& context_;
    LeftOut& leftOut_;
    StampCap& cap_;
    QDateTime runClock_;
    QSet<qint64> seen_;
    QList<Item> items_;
};

// One writer serves every batch. products_, keys_ and lineNumbers_ carry forward what earlier
// batches learned or wrote.
class LineWriter {
public:
    LineWriter(sync::StepContext& context, LeftOut& leftOut, StampCap& cap, ItemCounts& counts,
               qsizetype runItems)
        : context_(context),
          leftOut_(leftOut),
          cap_(cap),
          counts_(counts),
          missing_(context),
          lines_(context.db.balcao, kLineTable),
          rewrite_(context.db.balcao, kRewriteSql),
          inserts_(context.db.balcao, kLineTable, insertColumns(), store::BatchInsert::Sending::WhenFull) {
        // In a run of more than kReadAllKeysAbove items, every line key the counter holds is read
        // here once, and knowKeys no longer queries for each batch.
        if (runItems > kReadAllKeysAbove) {
            readAllKeys_ = true;
            store::Query all(
                context.db.balcao,
                QStringLiteral(
                    "SELECT PreVendaDorvak FROM Pre_Venda_Detalhe WHERE PreVendaDorvak IS NOT NULL"));
            all.exec();
            while (all.next())
                keys_.insert(all.integer(QStringLiteral("PreVendaDorvak")));
        }
    }

    // Product lookup and creation, and the reads of keys and line numbers, all run before the
    // transaction opens. Items whose product is still unknown are left out here and skipped below.
    void write(const QList<Item>& batch) {
        knowProducts(batch);
        knowKeys(batch);
        knowLineNumbers(batch);
        for (const Item& item : batch) {
            if (!products_.contains(item.product.code))
                leaveOut(item);
        }

        store::Transaction transaction(context_.db.balcao);
        // The largest ID is read inside the transaction, and each insert takes the next one: with
        // a MAX(ID) of 900, three new lines get 901, 902 and 903.
        qint64 nextId = largestLineId() + 1;
        inserts_.clear();
        int inserted = 0;
        int rewritten = 0;
        for (const Item& item : batch) {
            const auto product = products_.constFind(item.product.code);
            if (product == products_.constEnd())
                continue;
            if (keys_.contains(item.chave2)) {
                rewriteLine(item, *product);
                ++rewritten;
            } else {
                // The pre-increment gives the header's largest line number plus one: a header
                // whose lines reach 4 gets 5, then 6 for its next new line.
                inserts_.add(insertValues(item, *product, nextId++, ++lineNumbers_[item.header]));
                // Recording the key keeps keys_ current for later batches, and also when all keys
                // were read up front.
                keys_.insert(item.chave2);
                ++inserted;
            }
        }
        inserts_.flush();
        transaction.commit();
        counts_.inserted += inserted;
        counts_.rewritten += rewritten;
    }

private:
    // An item whose product the counter does not hold (it could not be
    // created).
    void leaveOut(const Item& item) {
        // The codes MissingProducts could not create already sit in leftOut, so only the items of
        // other codes get an entry of their own. The stamp goes to cap_ either way.
        if (!leftOut_.holdsProduct(item.product.code))
            leftOut_.item(item.chave1, item.chave2,
                          QStringLiteral("o produto %1 não está no balcão").arg(item.product.code));
        cap_.leaveOut(item.stamp);
    }

    QVariant stampOf(const Item& item) const {
        return exporting::stampBinding(context_.db.balcao, cap_.apply(item.stamp));
    }

    // CANCELADO is appended as SQL text, so every inserted line gets 'N'.
    static QList<store::BatchColumn> insertColumns() {
        QList<store::BatchColumn> columns =
            store::boundColumns({"ID", "ID_PRE_VENDA_CABECALHO", "ID_PRODUTO", "GTIN_PRODUTO", "NOME_PRODUTO",
                                 "ECF_ICMS_ST", "ITEM", "QUANTIDADE", "VALOR_UNITARIO", "VALOR_TOTAL",
                                 "UNIDADE_PRODUTO", "PreVendaDorvak", "Lote", "SincronizacaoDorvak"});
        columns.append({QStringLiteral("CANCELADO"), QStringLiteral("'N'")});
        return columns;
    }

    // The values follow the bound order of insertColumns. The quantity is stored as its absolute
    // value, and the total is lineTotal of |quantity| × net price.
    QVariantList insertValues(const Item& item, const CounterProduct& product, qint64 id,
                              qint64 lineNumber) const {
        return {id,           item.header,
                product.id,   product.gtin,
                product.nome, product.ecfIcmsSt,
                lineNumber,   std::abs(item.quantidade),
                item.preco,   lineTotal(item.quantidade, item.preco),
                item.unidade, item.chave2,
                item.lote,    stampOf(item)};
    }

    // Text values are fitted to their columns' widths through lines_.fit, and the name is passed
    // through rewrittenName first.
    void rewriteLine(const Item& item, const CounterProduct& product) {
        const auto fit = [this](const char* column, const QString& text) {
            return lines_.fit(QString::fromLatin1(column), text);
        };
        rewrite_.bind(QStringLiteral("Produto"), product.id)
            .bind(QStringLiteral("Gtin"), fit("GTIN_PRODUTO", product.gtin))
            .bind(QStringLiteral("Nome"), fit("NOME_PRODUTO", rewrittenName(product.nome)))
            .bind(QStringLiteral("Ecf"), fit("ECF_ICMS_ST", product.ecfIcmsSt))
            .bind(QStringLiteral("Quantidade"), exporting::asStatementNumber(std::abs(item.quantidade)))
            .bind(QStringLiteral("Unitario"), exporting::asStatementNumber(item.preco))
            .bind(QStringLiteral("Total"),
                  exporting::asStatementNumber(lineTotal(item.quantidade, item.preco)))
            .bind(QStringLiteral("Unidade"), fit("UNIDADE_PRODUTO", item.unidade))
            .bind(QStringLiteral("Lote"), fit("Lote", item.lote))
            .bind(QStringLiteral("Sincronizacao"), stampOf(item))
            .bind(QStringLiteral("Chave"), item.chave2)
            .exec();
    }

    // The counter's data of the batch's products, creating those it lacks.
    void knowProducts(const QList<Item>& batch) {
        // Codes already in products_ from earlier batches are neither read nor created again.
        QSet<QString> wanted;
        for (const Item& item : batch) {
            if (!products_.contains(item.product.code))
                wanted.insert(item.product.code);
        }
        readCounterProducts(wanted);
        QList<ItemProduct> missing;
        QSet<QString> listed;
        for (const Item& item : batch) {
            const QString& code = item.product.code;
            // Each missing code is listed once, from the batch's first item of that code. That
            // item's net price and rates are the ones the product is created with.
            if (!products_.contains(code) && !listed.contains(code)) {
                missing << item.product;
                listed.insert(code);
            }
        }
        if (missing.isEmpty())
            return;
        counts_.productsCreated += missing_.create(missing, leftOut_);
        // Reading the listed codes again picks up the IDs of the products just created. A code
        // that create could not make stays absent from products_, and write leaves its items out.
        readCounterProducts(listed);
    }

    // Reads the counter's rows of the codes (compared exactly; the smallest
    // ID of a code) into products_.
    void readCounterProducts(const QSet<QString>& codes) {
        // The codes are the value list that completes "WHERE CODIGO_INTERNO". The simulated rows
        // hold ID, code, GTIN, name and ECF_ICMS_ST at positions 0 to 4, and they pass the same
        // code filter and smallest-ID rule.
        store::forEachRowIn(
            context_.db.balcao,
            QStringLiteral(
                "SELECT ID, CODIGO_INTERNO, GTIN, NOME, ECF_ICMS_ST FROM Produto WHERE CODIGO_INTERNO"),
            store::variantsOf(codes), [&](const store::Record& row) {
                holdCounterProduct(
                    codes, row.text(QStringLiteral("CODIGO_INTERNO")),
                    {row.integer(QStringLiteral("ID")), row.text(QStringLiteral("GTIN")),
                     row.text(QStringLiteral("NOME")), row.text(QStringLiteral("ECF_ICMS_ST"))});
            });
        // In a dry run, the products the products step would have added.
        for (const QVariantList& row : exporting::simulatedProducts(context_.db))
            holdCounterProduct(codes, store::asText(row.value(1)),
                               {store::asInteger(row.value(0)), store::asText(row.value(2)),
                                store::asText(row.value(3)), store::asText(row.value(4))});
    }

    // Keeps a counter product of one of the codes, the smallest ID of a code.
    void holdCounterProduct(const QSet<QString>& codes, const QString& code, const CounterProduct& product) {
        // The filter keeps the simulated rows of codes that were not asked for out of products_.
        if (!codes.contains(code))
            return;
        const auto known = products_.constFind(code);
        // Rows of one code may arrive in any order: IDs 7 then 3 keep 3, and so do 3 then 7. An
        // equal ID keeps the row already held.
        if (known != products_.constEnd() && known->id <= product.id)
            return;
        products_.insert(code, product);
    }

    // Which of the batch's items the counter holds a line of.
    void knowKeys(const QList<Item>& batch) {
        // When the constructor read every key, keys_ already holds them, and write keeps it
        // current.
        if (readAllKeys_)
            return;
        QVariantList values;
        for (const Item& item : batch)
            values << item.chave2;
        store::forEachRowIn(
            context_.db.balcao,
            QStringLiteral("SELECT PreVendaDorvak FROM Pre_Venda_Detalhe WHERE PreVendaDorvak"), values,
            [&](const store::Record& row) { keys_.insert(row.integer(QStringLiteral("PreVendaDorvak"))); });
    }

    // The largest line number of each of the batch's headers not met yet.
    void knowLineNumbers(const QList<Item>& batch) {
        // Headers met in an earlier batch are skipped, since lineNumbers_ already holds their
        // latest number, including the lines this run inserted.
        QSet<qint64> headers;
        for (const Item& item : batch) {
            if (!lineNumbers_.contains(item.header))
                headers.insert(item.header);
        }
        QVariantList values;
        for (const qint64 header : headers) {
            values << header;
            lineNumbers_.insert(header, 0);
        }
        store::forEachRowIn(
            context_.db.balcao,
            QStringLiteral("SELECT ID_Pre_Venda_Cabecalho, MAX(Item) Item FROM Pre_Venda_Detalhe WHERE "
                           "ID_Pre_Venda_Cabecalho"),
            values,
            [&](const store::Record& row) {
                lineNumbers_.insert(row.integer(QStringLiteral("ID_Pre_Venda_Cabecalho")),
                                    row.integer(QStringLiteral("Item")));
            },
            QStringLiteral(" GROUP BY ID_Pre_Venda_Cabecalho"));
    }

    // The result is 0 only when the query yields no row.
    qint64 largestLineId() {
        store::Query query(context_.db.balcao, QStringLiteral("SELECT MAX(ID) ID FROM Pre_Venda_Detalhe"));
        query.exec();
        return query.next() ? query.integer(QStringLiteral("ID")) : 0;
    }

    sync::StepContext& context_;
    LeftOut& leftOut_;
    StampCap& cap_;
    ItemCounts& counts_;
    MissingProducts missing_;
    store::Table lines_;
    store::Query rewrite_;
    store::BatchInsert inserts_;
    bool readAllKeys_ = false;
    QSet<qint64> keys_;                        // items the counter holds a line of
    QHash<QString, CounterProduct> products_;  // by code
    QHash<qint64, qint64> lineNumbers_;        // the largest line number of each header
};

}  // namespace

// The mark is the newest stamp the line table holds, taken apart from the header table's. The read
// count is reported even when no item is kept; when none is kept, no writer is built and nothing
// is written.
ItemCounts exportItems(sync::StepContext& context, LeftOut& leftOut) {
    ItemCounts counts;
    StampCap cap;
    // An order's own changes (its discounts) change its items' net prices:
    // its items are read again when it changes, as when they do.
    const QDateTime mark = highWaterMark(context.db.balcao, kLineTable);
    ItemReader reader(context, leftOut, cap);
    reader.read("MovimentoPedidos.Sincronizacao > :Sincronizacao", mark);
    // This selection excludes the items whose own stamp passed the mark, since the first read took
    // them. A NULL item stamp counts as unchanged.
    reader.read(
        "Pedidos.Sincronizacao > :Sincronizacao\n"
        "  AND (MovimentoPedidos.Sincronizacao IS NULL OR MovimentoPedidos.Sincronizacao <= :Sincronizacao)",
        mark);
    counts.read = reader.rowsRead();
    QList<Item>& items = reader.items();
    if (counts.read > 0)
        context.report.read(sync::tableIn(context.db.confeccao, QStringLiteral("MovimentoPedidos")),
                            counts.read);
    if (items.isEmpty())
        return counts;
    // The number of items in the run decides whether the writer reads every line key up front.
    LineWriter writer(context, leftOut, cap, counts, items.size());
    forEachStampBatch(items, kBatchItems, [&](const QList<Item>& batch) { writer.write(batch); });
    const QString table = sync::tableIn(context.db.balcao, kLineTable);
    if (counts.inserted > 0)
        context.report.inserted(table, counts.inserted);
    if (counts.rewritten > 0)
        context.report.updated(table, counts.rewritten);
    return counts;
}

}  // namespace zelvar::presale
