/*
 * Turns the back office's open orders that changed since the newest header stamp into pre-sale
 * headers at the counter. changedOrders reads two selections and keeps each order once, by its
 * key: first the orders whose own stamp passed the mark, then those changed only through an item.
 * exportHeaders hands the orders in stamp batches to one HeaderWriter. For each batch, the writer
 * first drops the orders whose document number gives no header ID and resolves every client to a
 * counter person, creating the ones that are missing. It then inserts or rewrites the headers in
 * one transaction. Every written stamp passes through a StampCap that receives the stamps of the
 * orders left out, and the client-to-person map lasts for the whole run.
 */
#include "presale/order_headers.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>

#include "export/client_rows.h"
#include "export/product_values.h"
#include "export/stamps.h"
#include "presale/stamped_rows.h"
#include "store/batch_insert.h"
#include "store/positional_statement.h"
#include "store/query.h"
#include "store/table.h"
#include "store/transaction.h"
#include "store/value_list_query.h"
#include "sync/sonumero.h"

namespace zelvar::presale {

// The stamps of the order and of its newest item are selected too: the
// header carries the newer, which is the next run's high-water mark.
QString openOrdersSql(const char* condition) {
    // The condition is spliced in as raw SQL. The inner join keeps only orders with at least one
    // 'Saída2' item. Total is the sum of |quantity| × price less the order's value discount: items
    // of quantity -2 at 10 and 1 at 5, with a discount of 3, give 20 + 5 - 3 = 22. DescontoValor
    // is grouped on so it can stand outside the aggregate, and both Pedidos.Cliente columns hold
    // the same value.
    return QStringLiteral(
               "SELECT Cad_Clientes.IBGECidade, Cad_Clientes.CEP, Cad_Clientes.Endereco, "
               "Cad_Clientes.Bairro, "
               "Cad_Clientes.Cidade, Cad_Clientes.UF, Pedidos.Cliente, Pedidos.Documento, Pedidos.Cliente, "
               "Pedidos.Chave, Pedidos.Emissao, Cad_Clientes.Nome, Cad_Clientes.Fantasia, "
               "Cad_Clientes.EMail, "
               "Cad_Clientes.Tipo, Cad_Clientes.CGC, Cad_Clientes.Inscricao, Cad_Clientes.DSP, "
               "Cad_Clientes.Contato, Cad_Clientes.Fone, Cad_Clientes.Fax, Cad_Clientes.RefComercial1, "
               "SUM(ABS(MovimentoPedidos.Quantidade) * MovimentoPedidos.Preco) - "
               "COALESCE(Pedidos.DescontoValor, "
               "0) Total, Pedidos.Sincronizacao, MAX(MovimentoPedidos.Sincronizacao) SincronizacaoItens\n"
               "FROM Pedidos\n"
               "  INNER JOIN Cad_Clientes\n"
               "  ON Pedidos.Cliente = Cad_Clientes.Cliente\n"
               "  INNER JOIN MovimentoPedidos\n"
               "  ON Pedidos.Chave = MovimentoPedidos.Chave1\n"
               "WHERE %1\n"
               "  AND Pedidos.Cancelado IS NULL\n"
               "  AND Pedidos.ER = 'T'\n"
               "  AND MovimentoPedidos.Tipo = 'Saída2'\n"
               "  AND Pedidos.Atendido = 'F'\n"
               "GROUP BY Cad_Clientes.IBGECidade, Cad_Clientes.CEP, Cad_Clientes.Endereco, "
               "Cad_Clientes.Bairro, "
               "Cad_Clientes.Cidade, Cad_Clientes.UF, Pedidos.DescontoValor, Pedidos.Documento, "
               "Pedidos.Cliente, "
               "Pedidos.Chave, Pedidos.Emissao, Cad_Clientes.Nome, Cad_Clientes.Fantasia, "
               "Cad_Clientes.EMail, "
               "Cad_Clientes.Tipo, Cad_Clientes.CGC, Cad_Clientes.Inscricao, Cad_Clientes.DSP, "
               "Cad_Clientes.Contato, Cad_Clientes.Fone, Cad_Clientes.Fax, Cad_Clientes.RefComercial1, "
               "Pedidos.Sincronizacao")
        .arg(QLatin1String(condition));
}

namespace {

// An order changes with its own stamp, or with one of its items' (its total
// is theirs); the second selection leaves out what the first reads.
const char* const kOrderChanged = "Pedidos.Sincronizacao > :Sincronizacao";
// A NULL order stamp counts as unchanged, so an order without a stamp is still picked up when one
// of its items changes. readOrders binds both occurrences of the parameter to the same mark.
const char* const kItemChanged =
    "Pedidos.Chave IN (SELECT M2.Chave1 FROM MovimentoPedidos M2 WHERE M2.Sincronizacao > :Sincronizacao)\n"
    "  AND (Pedidos.Sincronizacao IS NULL OR Pedidos.Sincronizacao <= :Sincronizacao)";

// A rewrite leaves ID_EMPRESA, SITUACAO and PreVendaDorvak as they were inserted. The header is
// found by the ID its document number gave.
const QString kRewriteSql = QStringLiteral(
    "UPDATE Pre_Venda_Cabecalho SET Valor = :Valor, Subtotal = :Subtotal, ID_PESSOA = :Pessoa, "
    "DATA_PV = :Data, NOME_DESTINATARIO = :Nome, CPF_CNPJ_DESTINATARIO = :Documento, "
    "SincronizacaoDorvak = :Sincronizacao\n"
    "WHERE ID = :ID");

const QString kHeaderTable = QStringLiteral("Pre_Venda_Cabecalho");

// Orders per transaction, at least (a batch runs on to the next stamp).
constexpr qsizetype kBatchOrders = 500;

// One open order as the back office holds it, with its client's columns keyed by name for both the
// header and client creation.
struct Order {
    QString chave;
    QString documento;
    QString cliente;
    QDateTime emissao;
    double total = 0;
    QDateTime stamp;  // as the header carries it
    exporting::ClientData client;
};

// Reads the orders of one selection into orders, but those already read.
void readOrders(sync::StepContext& context, const char* changed, const QDateTime& mark, QList<Order>& orders,
                QSet<QString>& seen) {
    // positions() yields every place where :Sincronizacao occurs, so one bind covers a condition
    // that names it more than once.
    store::PositionalStatement query(context.db.confeccao, openOrdersSql(changed));
    query.bind(query.positions(QStringLiteral("Sincronizacao")),
               exporting::stampBinding(context.db.confeccao, mark));
    query.exec();
    // Column indexes are resolved by name once, before the loop, so each row is read by position.
    const auto column = [&query](const char* name) {
        return query.requiredColumn(QString::fromLatin1(name));
    };
    const int chave = column("Chave"), documento = column("Documento"), cliente = column("Cliente"),
              emissao = column("Emissao"), total = column("Total"), stamp = column("Sincronizacao"),
              itemsStamp = column("SincronizacaoItens");
    QList<std::pair<QString, int>> clientColumns;
    for (const QString& name : exporting::clientColumns())
        clientColumns.append({name, query.requiredColumn(name)});
    // The clock is read once, so every order of this selection is carried against the same
    // instant.
    const QDateTime runClock = context.clock.now();
    while (query.next()) {
        Order order;
        order.chave = store::asText(query.value(chave));
        // seen spans both selections of the run, so an order that both of them match keeps the
        // values of its first read.
        if (seen.contains(order.chave))
            continue;
        seen.insert(order.chave);
        order.documento = store::asText(query.value(documento));
        order.cliente = store::asText(query.value(cliente));
        order.emissao = store::asDateTime(query.value(emissao));
        order.total = store::asNumber(query.value(total));
        // When the order's own stamp is older than its newest item's, the item's stamp is the one
        // carried.
        const QDateTime newest = std::max(exporting::fullStampOf(query.value(stamp)),
                                          exporting::fullStampOf(query.value(itemsStamp)));
        order.stamp = exporting::carriedStamp(newest, runClock);
        for (const auto& [name, index] : clientColumns)
            order.client.insert(name, store::asText(query.value(index)));
        orders.append(order);
    }
}

// The order-changed selection runs first; the second one adds only the orders changed through
// their items.
QList<Order> changedOrders(sync::StepContext& context, const QDateTime& mark) {
    QList<Order> orders;
    QSet<QString> seen;
    readOrders(context, kOrderChanged, mark, orders, seen);
    readOrders(context, kItemChanged, mark, orders, seen);
    return orders;
}

// One writer serves every batch of the run, so persons_ resolves each client code once and cap_
// collects the stamps of every order left out.
class HeaderWriter {
public:
    HeaderWriter(sync::StepContext& context, LeftOut& leftOut, HeaderCounts& counts)
        : context_(context),
          leftOut_(leftOut),
          counts_(counts),
          clients_(context),
          headers_(context.db.balcao, kHeaderTable),
          rewrite_(context.db.balcao, kRewriteSql),
          inserts_(context.db.balcao, kHeaderTable, insertColumns(), store::BatchInsert::Sending::AtFlush) {}

    // Client resolution and the read of existing IDs happen before the header transaction opens.
    // Counts change only after the commit, so a failed batch adds nothing to them.
    void write(const QList<Order>& batch) {
        QList<std::pair<const Order*, qint64>> writable;
        for (const Order& order : batch) {
            if (const std::optional<qint64> id = headerIdOf(order.documento))
                writable.append({&order, *id});
            else
                leaveOut(order);
        }
        resolveClients(writable);
        QSet<qint64> ids;
        for (const auto& [order, id] : writable)
            ids.insert(id);
        QSet<qint64> existing = existingHeaders(ids);

        store::Transaction transaction(context_.db.balcao);
        inserts_.clear();
        QSet<qint64> queued;
        int inserted = 0;
        int rewritten = 0;
        for (const auto& [order, id] : writable) {
            const qint64 person = persons_.value(order->cliente);
            // existing grows as inserts are queued, so a later order of the batch with the same
            // header ID rewrites the row that the first one inserts.
            if (existing.contains(id)) {
                // The queued insert must reach the table before the UPDATE can find it. For
                // example, two orders whose documents both give ID 120 insert 120, flush, then
                // rewrite 120.
                if (queued.contains(id)) {
                    inserts_.flush();
                    queued.clear();
                }
                rewriteHeader(*order, id, person);
                ++rewritten;
            } else {
                inserts_.add(insertValues(*order, id, person));
                queued.insert(id);
                existing.insert(id);
                ++inserted;
            }
        }
        inserts_.flush();
        transaction.commit();
        counts_.inserted += inserted;
        counts_.rewritten += rewritten;
    }

private:
    // The order's stamp goes to cap_, through which every later header stamp of the run passes in
    // stampOf.
    void leaveOut(const Order& order) {
        leftOut_.orderWithoutNumber(order.chave, order.documento);
        cap_.leaveOut(order.stamp);
    }

    QVariant stampOf(const Order& order) const {
        return exporting::stampBinding(context_.db.balcao, cap_.apply(order.stamp));
    }

    // The appended columns carry SQL text rather than bound values: every inserted header gets
    // ID_EMPRESA 1 and SITUACAO 'P'.
    static QList<store::BatchColumn> insertColumns() {
        QList<store::BatchColumn> columns =
            store::boundColumns({"ID", "ID_PESSOA", "DATA_PV", "NOME_DESTINATARIO", "CPF_CNPJ_DESTINATARIO",
                                 "VALOR", "SUBTOTAL", "PreVendaDorvak", "SincronizacaoDorvak"});
        columns.append({QStringLiteral("ID_EMPRESA"), QStringLiteral("1")});
        columns.append({QStringLiteral("SITUACAO"), QStringLiteral("'P'")});
        return columns;
    }

    // The values follow the bound order of insertColumns. The emission date is cut to midnight,
    // Valor and Subtotal both take the absolute total, and PreVendaDorvak holds the order's key.
    QVariantList insertValues(const Order& order, qint64 id, qint64 person) const {
        return {id,
                person,
                QDateTime(order.emissao.date(), QTime(0, 0)),
                order.client.value(QStringLiteral("Nome")),
                sync::soNumero(order.client.value(QStringLiteral("CGC"))),
                std::abs(order.total),
                std::abs(order.total),
                order.chave,
                stampOf(order)};
    }

    // The rewrite keeps the total's sign. It fits the name and the document to their columns'
    // widths through headers_.fit.
    void rewriteHeader(const Order& order, qint64 id, qint64 person) {
        const double total = exporting::asStatementNumber(order.total);
        rewrite_.bind(QStringLiteral("Valor"), total)
            .bind(QStringLiteral("Subtotal"), total)
            .bind(QStringLiteral("Pessoa"), person)
            .bind(QStringLiteral("Data"), QDateTime(order.emissao.date(), QTime(0, 0)))
            .bind(QStringLiteral("Nome"), headers_.fit(QStringLiteral("NOME_DESTINATARIO"),
                                                       order.client.value(QStringLiteral("Nome"))))
            .bind(QStringLiteral("Documento"),
                  headers_.fit(QStringLiteral("CPF_CNPJ_DESTINATARIO"),
                               sync::soNumero(order.client.value(QStringLiteral("CGC")))))
            .bind(QStringLiteral("Sincronizacao"), stampOf(order))
            .bind(QStringLiteral("ID"), id)
            .exec();
    }

    // The person of every order's client, creating the clients the counter
    // lacks and the point-of-sale rows of known persons that lack theirs.
    void resolveClients(const QList<std::pair<const Order*, qint64>>& orders) {
        // unknown keeps one order per unresolved client code, and a later order of the same client
        // replaces the earlier one. That order's client columns serve both for completion and for
        // creation.
        QHash<QString, const Order*> unknown;
        for (const auto& [order, id] : orders) {
            if (!persons_.contains(order->cliente))
                unknown.insert(order->cliente, order);
        }
        if (unknown.isEmpty())
            return;
        const QStringList codes(unknown.keyBegin(), unknown.keyEnd());
        // These are the codes the counter already has a person for. completePointOfSale receives
        // their orders' client data to add the point-of-sale rows they lack.
        const QHash<QString, qint64> found = clients_.personsOf(codes);
        QHash<QString, exporting::ClientData> clients;
        for (auto it = found.constBegin(); it != found.constEnd(); ++it)
            clients.insert(it.key(), unknown.value(it.key())->client);
        clients_.completePointOfSale(found, clients);
        QStringList missing;
        for (auto it = unknown.constBegin(); it != unknown.constEnd(); ++it) {
            if (found.contains(it.key()))
                persons_.insert(it.key(), found.value(it.key()));
            else
                missing << it.key();
        }
        if (missing.isEmpty())
            return;
        // Sorting fixes the order of creation. The loop below pairs the i-th returned ID with the
        // i-th code of missing.
        std::sort(missing.begin(), missing.end());
        QList<exporting::ClientData> newClients;
        for (const QString& code : missing)
            newClients << unknown.value(code)->client;
        const QList<qint64> ids = clients_.create(newClients);
        for (qsizetype i = 0; i < missing.size(); ++i)
            persons_.insert(missing.at(i), ids.at(i));
        counts_.clientsCreated += static_cast<int>(missing.size());
    }

    // The IDs are the value list that completes "WHERE ID"; only the IDs already in
    // Pre_Venda_Cabecalho come back.
    QSet<qint64> existingHeaders(const QSet<qint64>& ids) {
        QSet<qint64> existing;
        store::forEachRowIn(context_.db.balcao, QStringLiteral("SELECT ID FROM Pre_Venda_Cabecalho WHERE ID"),
                            store::variantsOf(ids), [&](const store::Record& row) {
                                existing.insert(row.integer(QStringLiteral("ID")));
                            });
        return existing;
    }

    sync::StepContext& context_;
    LeftOut& leftOut_;
    HeaderCounts& counts_;
    exporting::ClientRows clients_;
    store::Table headers_;
    store::Query rewrite_;
    store::BatchInsert inserts_;
    StampCap cap_;
    QHash<QString, qint64> persons_;  // by client code, for the whole run
};

}  // namespace

// The mark is the newest stamp the header table holds. When no order changed, nothing is reported
// or written, and read stays 0.
HeaderCounts exportHeaders(sync::StepContext& context, LeftOut& leftOut) {
    QList<Order> orders = changedOrders(context, highWaterMark(context.db.balcao, kHeaderTable));
    HeaderCounts counts;
    counts.read = static_cast<int>(orders.size());
    if (orders.isEmpty())
        return counts;
    context.report.read(sync::tableIn(context.db.confeccao, QStringLiteral("Pedidos")), orders.size());
    HeaderWriter writer(context, leftOut, counts);
    forEachStampBatch(orders, kBatchOrders, [&](const QList<Order>& batch) { writer.write(batch); });
    const QString table = sync::tableIn(context.db.balcao, kHeaderTable);
    if (counts.inserted > 0)
        context.report.inserted(table, counts.inserted);
    if (counts.rewritten > 0)
        context.report.updated(table, counts.rewritten);
    return counts;
}

}  // namespace zelvar::presale
