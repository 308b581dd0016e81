#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include "demo/dice.h"
#include "demo/generator.h"

namespace zelvar::demo {

// What the generator knows of an installation while it fills it: the scale
// raised to its minimums, the moment of generation, and the rules that tie
// the items of the three databases together. Items are described again from
// their index whenever needed, so nothing big is kept in memory.
struct Plan {
    Plan(const Scale& requested);

    Scale scale;
    QDateTime now;  // whole seconds

    // Products the point of sale and the counter already hold: the first ones.
    int mirroredProducts() const;
    // Clients the point of sale and the counter already hold: the first ones,
    // plus one walk-in client without a back-office code after them.
    int mirroredClients() const;
    // Orders whose pre-sale is in the counter: the first ones.
    int preSaleOrders() const;
    // Whether the point of sale sold the pre-sale of that order.
    bool preSaleSold(int order) const;
    int receiptsImported() const { return 2; }
};

// Random kinds, so that each kind of item rolls its own dice.
enum class Kind : quint64 { Product = 1, Client, Stock, Order, Receipt, Summary, Staff };

Dice diceFor(const Plan& plan, Kind kind, int index);

// A back-office product, as the generator describes product number index.
struct ProductSpec {
    QString code;
    QString description;
    QString reference;
    QVariant barcode;  // null, empty or a text of up to 20 characters
    QString unit;
    bool promotion = false;
    double price = 0;
    double promotionalPrice = 0;
    double cost = 0;
    double minimum = 0;
    double maximum = 0;
    QString ncm;
    double ipi = 0, iss = 0, pis = 0, cofins = 0, transparency = 0;
    QVariant icmsRate;  // 0 to 4, or null
    QString st;
    double commission = 0;
    bool onPriceTable = true;
    bool inactive = false;
    QDateTime stamp;  // invalid: not stamped yet

    // The price the point of sale sells at.
    double salePrice() const { return promotion ? promotionalPrice : price; }
    int pointOfSaleId(int index) const { return 10000 + index; }
    // The state's ICMS rate that AliquotaICMS picks (São Paulo's), 0 for none.
    double icmsPercent() const;
    // The fiscal printer's code: "FF", "NN" or the rate.
    QString substitutionCode() const;
    // The point of sale's unit: by name or description, 2 when unknown.
    int unitId() const;
    // The bar code, or the product code when there is none.
    QString gtin() const;
};

ProductSpec productAt(const Plan& plan, int index);
QString productCode(int index);

// A back-office client, as the generator describes client number index.
struct ClientSpec {
    QString code;
    QString name;
    QString tradeName;
    QString email;
    QString type;
    QString taxNumber;
    QString stateNumber;
    QString cityNumber;
    QString contact;
    QString phone;
    QString fax;
    QString mobile;
    QString address;
    QString district;
    QString city;
    QString uf;
    QString postalCode;
    QString ibge;
    bool currentAccount = false;
    bool blocked = false;
    QDateTime stamp;  // invalid: not stamped yet
};

ClientSpec clientAt(const Plan& plan, int index);
QString clientCode(int index);

// The number of an order: its pre-sale's ID, and the digits of its document.
int orderNumber(int order);
QString orderKey(int order);       // Pedidos.Chave: the number in 5 digits
QString orderDocument(int order);  // "PV-41" or plain digits

// A value that writes NULL for an invalid date-time.
QVariant nullable(const QDateTime& value);

}  // namespace zelvar::demo
