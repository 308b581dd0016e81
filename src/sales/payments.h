#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

#include "sales/back_office_lookups.h"
#include "sales/receipt.h"
#include "store/batch_insert.h"
#include "store/connection.h"
#include "store/query.h"

namespace zelvar::sales {

// One payment total of a receipt (QFaturamentoPAF).
struct PaymentTotal {
    QVariant CodigoDorvak;    // the back-office collector code, or null
    qint64 ID_Pagamento = 0;  // 1 cash, 2 cheque, anything else card or other
    double Valor = 0;
    QString Gera_Parcelas;  // "S" when the type makes instalments
    double Troco = 0;       // the receipt's change
};

// One instalment of a receipt (QCARPAF).
struct Instalment {
    QVariant CodigoDorvak;
    QDateTime Data_Vencimento;  // invalid when the point of sale has none
    QVariant Numero_Parcela;    // null when the point of sale has none
    double ValorParcela = 0;
};

// The payments of one receipt as the point of sale records them.
struct ReceiptPayments {
    QList<PaymentTotal> totals;
    QList<Instalment> instalments;
};

// Reads the payment totals (those above 0) and the instalments of receipts on
// the point-of-sale connection (PAF2): two statements for a whole batch of
// receipts, each prepared once per batch size. Rows of a receipt come in the
// order of their groups, as the one-receipt queries return them.
class PaymentSource {
public:
    explicit PaymentSource(store::Connection& pointOfSale);
    // The payments by receipt header ID; a receipt without any is absent.
    // Throws store::DbError.
    QHash<qint64, ReceiptPayments> read(const QList<qint64>& receiptIds);

private:
    store::Query& statement(bool instalments, qsizetype headers);
    store::Query& run(bool instalments, const QList<qint64>& receiptIds);

    store::Connection& pointOfSale_;
    QHash<qint64, std::shared_ptr<store::Query>> statements_;
};

// Turns a receipt's payments into back-office rows, kept in memory until
// flush() (which bulk-loads them where the engine and connection allow):
//  - one Faturamento row per payment total: cash as Dinheiro net of change,
//    cheque as Cheque, anything else as Cartao with its collector;
//  - a card or other type that makes no instalments: one CAReceber row of
//    "COO 1/1", due after the collector's term (Cad_Faturadores.Prazo01);
//  - one CAReceber row per instalment, "COO n/count", due on its date or 30
//    days after the sale.
class PaymentWriter {
public:
    // Throws store::DbError when the tables cannot be read.
    PaymentWriter(store::Connection& backOffice, BackOfficeLookups& lookups);

    void write(const Receipt& receipt, const ReceiptContext& context, const ReceiptPayments& payments);
    // Writes the rows kept so far. Throws store::DbError.
    void flush();
    void clear();

private:
    double writeTotal(const Receipt& receipt, const ReceiptContext& context, const PaymentTotal& total);
    void writeReceivable(const Receipt& receipt, const ReceiptContext& context, const QString& document,
                         const QDateTime& due, double original, double value, const QVariant& type);

    BackOfficeLookups& lookups_;
    store::BatchInsert invoicing_;
    store::BatchInsert receivables_;
};

}  // namespace zelvar::sales
