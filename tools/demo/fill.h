#pragma once

#include "demo/catalog.h"
#include "demo/generator.h"

namespace zelvar::demo::fill {

// The parts of generate(), in the order it runs them. Each writes its rows in
// transactions of its own and throws store::DbError on failure.

// Cad_Empresa, ECF, Cad_ICMS, Numeracao, Cad_Faturadores; the point of sale's
// company, units, payment types and printers; the counter's company.
void company(const Target& target, const Plan& plan);
// Splash and Cad_Vendedor; the point of sale's employees, operators and
// movements; the counter's users.
void staff(const Target& target, const Plan& plan);
// Cad_Produtos and the mirrored Produto rows of the point of sale and counter.
void products(const Target& target, const Plan& plan);
// Estoque.
void stock(const Target& target, const Plan& plan);
// Cad_Clientes and the mirrored Cliente and Pessoa rows.
void clients(const Target& target, const Plan& plan);
// Pedidos, MovimentoPedidos, CARPedidos, PDV and the counter's pre-sales.
void orders(const Target& target, const Plan& plan);
// Receipts with items, payment totals and instalments; the back-office rows
// of the receipts imported before.
void sales(const Target& target, const Plan& plan);
// Sintegra_60M and Sintegra_60A; the back office's summaries of an older day.
void summaries(const Target& target, const Plan& plan);

// Employees, operators and movements the generator puts in the point of sale.
constexpr int employees = 3;
constexpr int movements = 2;
// One line of an order, as MovimentoPedidos and the pre-sale hold it.
struct OrderLine {
    int product = 0;  // product index
    int key = 0;      // MovimentoPedidos.Chave2
    double quantity = 0;  // negative: goods going out
    double price = 0;
    QVariant lot;
};

// An order as the generator describes order number index.
struct OrderSpec {
    int client = 0;  // client index
    QString seller;
    QDateTime issued;
    QDateTime stamp;
    QVariant valueDiscount;
    QVariant percentDiscount;
    bool served = false;
    bool cancelled = false;
    QList<OrderLine> lines;

    double total() const;  // sum of |quantity| x price
};

OrderSpec orderAt(const Plan& plan, int index);
// The seller code of seller number index.
QString sellerCode(const Plan& plan, int index);

// The back-office client whose walk-in copy at the point of sale has a name
// but no code; its copy's ID is mirroredClients() + 1.
int walkInClient(const Plan& plan);
// The back-office key of the receipts imported before, from 0; the key
// counter Numeracao holds the last of them.
QString importKey(const Plan& plan, int receipt);
// The serial number of printer 1 or 2.
QString printerSerial(int number);

}  // namespace zelvar::demo::fill
