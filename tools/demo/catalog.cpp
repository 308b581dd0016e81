/*
 * Describes each back-office product and client, and the numbers of each order, purely from an
 * index and the Plan, so the fill steps can describe the same item again in any database without
 * storing it. productAt and clientAt each draw their values from their own Dice, seeded by the
 * plan's seed, the kind and the index. The remainder of the index by small numbers chooses the odd
 * cases: missing bar codes, zero prices, overlong texts, null rates and unstamped rows. Because
 * the dice are read in a fixed order, moving or adding a roll changes every value drawn after it,
 * for every item.
 */
#include "demo/catalog.h"

#include <algorithm>

#include "demo/texts.h"

namespace zelvar::demo {

namespace {

QDateTime wholeSeconds(const QDateTime& value) {
    QDateTime cut = value;
    cut.setTime(QTime(value.time().hour(), value.time().minute(), value.time().second()));
    return cut;
}

// Letters only: a code whose digit reduction is empty.
QString letters(int index) {
    QString text;
    do {
        text.prepend(QChar(u'A' + index % 26));
        index /= 26;
    } while (index > 0);
    return text;
}

// Digits are rolled only in the last two cases, so the rolls that productAt makes after this call
// shift with the branch taken. The default is "789" followed by 10 digits, 13 characters in all.
QString barcodeFor(Dice& dice, int index) {
    if (index % 7 == 1)
        return QString();  // null
    if (index % 7 == 4)
        return QStringLiteral("");
    if (index % 13 == 6)
        return QStringLiteral("789") + dice.digits(17);  // 20 characters
    return QStringLiteral("789") + dice.digits(10);
}

// Index 4 gets an awkward description, which returns early and is never made overlong. Index 0
// gets garment, quality and "1". Index 9 gets the overlong form (9 % 41 = 9).
QString descriptionFor(Dice& dice, int index) {
    if (index % 23 == 4)
        return dice.pick(texts::awkwardDescriptions());
    const QString text = dice.pick(texts::garments()) + u' ' + dice.pick(texts::qualities()) + u' ' +
                         QString::number(index + 1);
    return index % 41 == 9 ? texts::overlong(text) : text;
}

}  // namespace

// Raises every count to its floor, so 0 products become 12 and negative stock movements become 0;
// the derived counts below rely on these floors.
Plan::Plan(const Scale& requested) : scale(requested) {
    scale.users = std::max(scale.users, 4);
    scale.sellers = std::max(scale.sellers, 4);
    scale.products = std::max(scale.products, 12);
    scale.stockMovements = std::max(scale.stockMovements, 0);
    scale.clients = std::max(scale.clients, 8);
    scale.orders = std::max(scale.orders, 5);
    scale.receipts = std::max(scale.receipts, 6);
    scale.summaryDays = std::max(scale.summaryDays, 1);
    // An invalid requested time falls back to the clock. After truncation, every stamp derived
    // with addSecs or addDays is in whole seconds too.
    now = wholeSeconds(scale.now.isValid() ? scale.now : QDateTime::currentDateTime());
}

// At least 10, otherwise half: 12 products give 10 and 30 give 15. Since products is at least 12,
// at least two products are never mirrored.
int Plan::mirroredProducts() const { return std::max(10, scale.products / 2); }

// 8 clients give 3 and 40 give 10.
int Plan::mirroredClients() const { return std::max(3, scale.clients / 4); }

// Half the orders, at least 3 but never more than orders − 2: 5 orders give 3 and 20 give 10. So
// the last two orders, which orderAt marks served and cancelled, are never pre-sales.
int Plan::preSaleOrders() const { return std::min(scale.orders - 2, std::max(3, scale.orders / 2)); }

// All pre-sales but the last count as sold: with 3 pre-sales, orders 0 and 1 are sold and order 2
// is pending.
bool Plan::preSaleSold(int order) const { return order < preSaleOrders() - 1; }

// The kind's enum value keeps, for example, product 5 and client 5 on different dice.
Dice diceFor(const Plan& plan, Kind kind, int index) {
    return Dice::forItem(plan.scale.seed, static_cast<quint64>(kind), static_cast<quint64>(index));
}

// The checks run in order and don't overlap, because a remainder of 5 by 50 means a remainder of 5
// by 10. Index 3 gives "AB3", 7 gives "8000007" and 5 gives "XF". Index 0 takes the default
// "000001", the index plus one in six zero-padded digits.
QString productCode(int index) {
    if (index % 10 == 3)
        return QStringLiteral("AB") + QString::number(index);  // scale code from its digits
    if (index % 10 == 7)
        return QString::number(8000000 + index);  // too long for a scale code
    if (index % 50 == 5)
        return QStringLiteral("X") + letters(index);  // no digits at all
    return QStringLiteral("%1").arg(index + 1, 6, 10, QChar(u'0'));
}

ProductSpec productAt(const Plan& plan, int index) {
    Dice dice = diceFor(plan, Kind::Product, index);
    ProductSpec p;
    p.code = productCode(index);
    p.description = descriptionFor(dice, index);
    // Every 17th product from index 8 gets a reference with single and double quotes: index 8
    // gives REF 'A"8"'.
    p.reference = index % 17 == 8 ? QStringLiteral("REF 'A\"%1\"'").arg(index) : QStringLiteral("REF-%1").arg(index);
    p.barcode = barcodeFor(dice, index);
    p.unit = dice.pick(texts::units());
    // Every 31st product from index 11 has price 0, so its promotional price and cost are 0 too.
    // The money roll is skipped for it, which shifts the rolls that follow.
    p.price = index % 31 == 11 ? 0.0 : dice.money(4.9, 399.9);
    p.promotion = dice.chance(0.15);
    // Computed for every product, on promotion or not: a price of 100.00 gives 85.00, and a cost
    // between 35.00 and 60.00.
    p.promotionalPrice = cents(p.price * 0.85);
    p.cost = cents(p.price * dice.real(0.35, 0.6));
    p.minimum = dice.between(0, 5);
    // The maximum is always at least 10 above the minimum.
    p.maximum = p.minimum + dice.between(10, 200);
    p.ncm = dice.pick(texts::ncmCodes());
    p.ipi = dice.chance(0.2) ? 5.0 : 0.0;
    p.iss = 0.0;
    p.pis = 0.65;
    p.cofins = 3.0;
    p.transparency = dice.pick(QList<double>{31.45, 27.6, 33.87, 18.2});
    // Every 19th product from index 2 keeps a null rate, which icmsPercent reads as 0, and skips
    // this roll.
    if (index % 19 != 2)
        p.icmsRate = dice.between(0, 4);
    p.st = dice.pick(texts::taxSituations());
    p.commission = dice.pick(QList<double>{0.0, 0.0, 2.5, 5.0});
    p.onPriceTable = index % 29 != 13;
    p.inactive = index % 37 == 17;
    // Every 9th product, index 0 first, stays unstamped, so nullable writes NULL for it. The
    // others are stamped one hour to 40 days before now.
    if (index % 9 != 0)
        p.stamp = plan.now.addSecs(-dice.between(3600, 40 * 86400));
    return p;
}

// Indexes the list by icmsRate: 2 gives 12.0 and null gives 0; value() gives 0 for an index
// outside 0–4. These are the same four rates, in the same order, as the SP row of Cad_ICMS.
double ProductSpec::icmsPercent() const {
    static const QList<double> rates{0.0, 18.0, 12.0, 7.0, 25.0};
    return icmsRate.isNull() ? 0.0 : rates.value(icmsRate.toInt(), 0.0);
}

// Tax situations "060" and "500" win over any rate. Otherwise a rate of 18.0 gives "18" and a rate
// of 0 gives "NN".
QString ProductSpec::substitutionCode() const {
    if (st == u"060" || st == u"500")
        return QStringLiteral("FF");
    return icmsPercent() == 0.0 ? QStringLiteral("NN") : QString::number(icmsPercent());
}

// List position plus one is the ID that Unidade_Produto gives each unit, so "KG" or "Quilograma"
// gives 3.
int ProductSpec::unitId() const {
    static const QStringList names{QStringLiteral("UN"), QStringLiteral("PC"), QStringLiteral("KG"), QStringLiteral("CX")};
    static const QStringList descriptions{QStringLiteral("Unidade"), QStringLiteral("Peça"), QStringLiteral("Quilograma"),
                                          QStringLiteral("Caixa")};
    qsizetype found = names.indexOf(unit);
    if (found < 0)
        found = descriptions.indexOf(unit);
    return found < 0 ? 2 : static_cast<int>(found) + 1;
}

// A null and an empty bar code both give an empty text here, so either falls back to the code.
QString ProductSpec::gtin() const { return barcode.toString().isEmpty() ? code : barcode.toString(); }

// Index 0 gives "00001".
QString clientCode(int index) { return QStringLiteral("%1").arg(index + 1, 5, 10, QChar(u'0')); }

ClientSpec clientAt(const Plan& plan, int index) {
    Dice dice = diceFor(plan, Kind::Client, index);
    // The city is rolled first. The first two digits of its IBGE code prefix all three phone
    // numbers.
    const texts::City& city = dice.pick(texts::cities());
    ClientSpec c;
    c.code = clientCode(index);
    c.name = dice.pick(texts::firstNames()) + u' ' + dice.pick(texts::lastNames()) + u' ' + QString::number(index + 1);
    // Every 10th client from index 9 gets an overlong name, and walkInClient steers around these.
    if (index % 10 == 9)
        c.name = texts::overlong(c.name);
    c.tradeName = index % 3 == 0 ? QStringLiteral("Açaí & Cia \"%1\"").arg(index + 1) : QString();
    c.email = QStringLiteral("cliente%1@exemplo.com.br").arg(index + 1);
    // Every 4th client, index 0 first, is "J" with a 14-digit number and a 12-digit state number.
    // The others are "F" with 11 digits and "ISENTO".
    c.type = index % 4 == 0 ? QStringLiteral("J") : QStringLiteral("F");
    c.taxNumber = c.type == u"J" ? QStringLiteral("12.%1.%2/0001-%3").arg(dice.digits(3), dice.digits(3), dice.digits(2))
                                 : QStringLiteral("%1.%2.%3-%4").arg(dice.digits(3), dice.digits(3), dice.digits(3), dice.digits(2));
    // Every 11th client from index 7.
    if (index % 11 == 7)
        c.taxNumber.insert(3, u' ');  // a blank the clean-up keeps
    c.stateNumber = c.type == u"J" ? dice.digits(12) : QStringLiteral("ISENTO");
    c.cityNumber = dice.digits(8);
    c.contact = dice.pick(texts::firstNames());
    c.phone = QStringLiteral("(%1) 3%2-%3").arg(city.ibge.left(2), dice.digits(3), dice.digits(4));
    // Only even-indexed clients get a fax.
    c.fax = index % 2 ? QString() : QStringLiteral("(%1) 3%2-%3").arg(city.ibge.left(2), dice.digits(3), dice.digits(4));
    c.mobile = QStringLiteral("(%1) 9%2-%3").arg(city.ibge.left(2), dice.digits(4), dice.digits(4));
    c.address = dice.pick(texts::streets()) + QStringLiteral(", ") + QString::number(dice.between(1, 2500));
    c.district = dice.pick(texts::districts());
    c.city = city.name;
    c.uf = city.uf;
    c.postalCode = QStringLiteral("%1-%2").arg(dice.digits(5), dice.digits(3));
    // Every 11th client from index 5 has no IBGE code, though its phones still use the city's
    // digits.
    c.ibge = index % 11 == 5 ? QString() : city.ibge;
    c.currentAccount = index % 13 == 12;
    c.blocked = index % 7 == 6;
    // Every 8th client from index 3 stays unstamped. The others are 2 hours to 60 days old.
    if (index % 8 != 3)
        c.stamp = plan.now.addSecs(-dice.between(7200, 60 * 86400));
    return c;
}

// Order 0 is number 40, so orderKey gives "00040" and orderDocument gives "40". Order 1 gives
// "00041" and "PV-41".
int orderNumber(int order) { return 40 + order; }

QString orderKey(int order) { return QStringLiteral("%1").arg(orderNumber(order), 5, 10, QChar(u'0')); }

QString orderDocument(int order) {
    const QString digits = QString::number(orderNumber(order));
    return order % 2 == 1 ? QStringLiteral("PV-") + digits : digits;
}

QVariant nullable(const QDateTime& value) { return value.isValid() ? QVariant(value) : QVariant(); }

}  // namespace zelvar::demo
