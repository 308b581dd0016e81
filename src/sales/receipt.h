#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtGlobal>

namespace zelvar::sales {

// The text as a value to write: an empty text stays an empty text (a null
// QString would be bound as NULL).
inline QString filled(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

// One sold, non-cancelled, priced item of a waiting receipt.
struct SaleItem {
    QString Lote;            // lot of the pre-sale line of the same product; empty when none
    QString Codigo_Interno;  // back-office product code
    QString Descricao;
    QString Serie_ECF;  // serial number of the fiscal printer
    double Quantidade = 0;
    double Valor_Unitario = 0;
    double Taxa_ICMS = 0;
    double Taxa_Desconto = 0;
};

// A receipt of the point of sale waiting for import: its header values as the
// sales selection returns them, and its items in the order returned. A receipt
// is identified by its header ID; COO repeats across fiscal printers.
struct Receipt {
    qint64 ID = 0;
    QString Login;            // operator login: Responsavel everywhere
    QVariant RG;              // the client's back-office code, or null
    QVariant Nome;            // the client's name, or null (no client)
    QString Cupom_Cancelado;  // "S" for a cancelled receipt
    QDateTime Data_venda;     // invalid when null or not a date
    QString Data_venda_text;  // the value as read, for messages
    QString Hora_Venda;
    double Valor_Final = 0;
    qint64 ID_ECF_Pre_Venda_Cabecalho = 0;  // the pre-sale number; 0 without one
    QString PreVendaDorvak;                 // the pre-sale header's order key, when it keeps one
    qint64 COO = 0;
    qint64 CCF = 0;
    QString Telefone;  // the employee's Telefone: the back-office seller code
    double DescontoAcrescimo = 0;
    double TotalCalculado = 0;
    double TotalFaturado = 0;
    QList<SaleItem> items;

    // COO as decimal digits: the receipt's number in the back office.
    QString numberText() const { return QString::number(COO); }
    bool cancelled() const { return Cupom_Cancelado == u"S"; }
    bool hasClientName() const { return !Nome.isNull(); }
    // The printer's serial: that of the first item.
    QString serial() const { return items.isEmpty() ? QString() : items.first().Serie_ECF; }
};

// What the import keeps for the receipt in progress; payments and stock
// movements read it.
struct ReceiptContext {
    QString key;            // the back-office key from Numeracao (6 digits)
    QString seller;         // the employee's Telefone; with a pre-sale, the order's Vendedor or empty
    QString secondSeller;   // the order line's Vendedor
    double commission = 0;  // order, seller or product commission; changed per item
    double secondCommission = 0;
    QString orderDocument;  // the order's Documento; empty without an order
    QString orderKey;       // the order's Chave; empty when no order was found
    QString clientCode;     // five characters of RG, or found by the client's name
};

}  // namespace zelvar::sales
