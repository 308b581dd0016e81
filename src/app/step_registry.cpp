/*
 * Maps each StepId to its button name, shown name, needed databases and a factory for its
 * sync::Step, all from one constexpr table. Two static_asserts tie the table to the enum: it has
 * one line per step, and its lines follow kAllSteps. That order lets entry() index the table by
 * the enum's value. makeStep builds a fresh step on each call, or returns null when the line's
 * factory is null.
 */
#include "app/step_registry.h"

#include "export/clients_export.h"
#include "export/company_export.h"
#include "export/products_export.h"
#include "export/sellers_export.h"
#include "export/stock_export.h"
#include "export/users_export.h"
#include "presale/presale_step.h"
#include "sales/sales_step.h"

namespace zelvar::app {

namespace {

// One instantiation per step type. Its address fills the make field, which keeps the table
// constexpr.
template <class S>
std::unique_ptr<sync::Step> make() {
    return std::make_unique<S>();
}

struct StepEntry {
    StepId id;
    const char* button;
    const char* name;
    StepNeeds needs;
    std::unique_ptr<sync::Step> (*make)();  // null: not in this version
};

using enum StepNeeds;

// One line a step, in the order of the buttons and of the tick.
constexpr StepEntry kRegistry[] = {
    {StepId::Empresa, "BBEmpresa", "Empresa", BackOfficeAndPointOfSale, make<exporting::CompanyExport>},
    {StepId::Usuarios, "BBUsuarios", "Usuários", BackOfficeAndPointOfSale, make<exporting::UsersExport>},
    {StepId::Vendedor, "BBVendedor", "Vendedores", BackOfficeAndPointOfSale, make<exporting::SellersExport>},
    {StepId::Produtos, "BBProdutos", "Produtos", BackOfficeAndPointOfSale, make<exporting::ProductsExport>},
    {StepId::Vendas, "BBVendas", "Vendas", BackOfficeAndPointOfSale, make<sales::SalesStep>},
    {StepId::Estoque, "BBEstoque", "Estoque", BackOfficeAndPointOfSale, make<exporting::StockExport>},
    {StepId::Clientes, "BBClientes", "Clientes", Counter, make<exporting::ClientsExport>},
    {StepId::Prevendas, "BBPrevendas", "Pré vendas", Counter, make<presale::PresaleStep>},
};

static_assert(std::size(kRegistry) == kStepCount, "one registry line a step");

constexpr bool inButtonOrder() {
    for (std::size_t i = 0; i < kStepCount; ++i) {
        if (kRegistry[i].id != kAllSteps[i])
            return false;
    }
    return true;
}
// entry() indexes the table by the enum's value, so a line out of order would return another
// step's button and factory. This check stops the build instead.
static_assert(inButtonOrder(), "the registry lists the steps in the order of their buttons");

// Expects one of the eight enumerators; a value cast from an integer outside 0..7 would read past
// the table.
const StepEntry& entry(StepId id) {
    return kRegistry[static_cast<std::size_t>(id)];
}

}  // namespace

QString buttonName(StepId id) {
    return QString::fromUtf8(entry(id).button);
}

QString stepName(StepId id) {
    return QString::fromUtf8(entry(id).name);
}

StepNeeds stepNeeds(StepId id) {
    return entry(id).needs;
}

std::unique_ptr<sync::Step> makeStep(StepId id) {
    const StepEntry& e = entry(id);
    // A null factory gives a null step, so callers have to check the result.
    return e.make ? e.make() : nullptr;
}

}  // namespace zelvar::app
