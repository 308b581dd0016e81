/*
 * Gives the company, products and stock export steps to the cycle, one new instance for each step
 * id.
 */
#include "export/steps.h"

#include <memory>

#include "export/company_export.h"
#include "export/products_export.h"
#include "export/stock_export.h"

namespace zelvar::exporting {

void installExportSteps(app::Cycle& cycle) {
    cycle.setStep(app::StepId::Empresa, std::make_unique<CompanyExport>());
    cycle.setStep(app::StepId::Produtos, std::make_unique<ProductsExport>());
    cycle.setStep(app::StepId::Estoque, std::make_unique<StockExport>());
}

}  // namespace zelvar::exporting
