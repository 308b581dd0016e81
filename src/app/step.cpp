/*
 * Maps each StepId to its button's object name and to the step's display name. Both switches cover
 * the same eight ids, in the same order.
 */
#include "app/step.h"

namespace zelvar::app {

QString buttonName(StepId id) {
    switch (id) {
        case StepId::Empresa: return QStringLiteral("BBEmpresa");
        case StepId::Usuarios: return QStringLiteral("BBUsuarios");
        case StepId::Vendedor: return QStringLiteral("BBVendedor");
        case StepId::Produtos: return QStringLiteral("BBProdutos");
        case StepId::Vendas: return QStringLiteral("BBVendas");
        case StepId::Estoque: return QStringLiteral("BBEstoque");
        case StepId::Clientes: return QStringLiteral("BBClientes");
        case StepId::Prevendas: return QStringLiteral("BBPrevendas");
    }
    // Reached only for a value outside the listed enumerators, which gives an empty name. The same
    // holds for stepName below.
    return {};
}

QString stepName(StepId id) {
    switch (id) {
        case StepId::Empresa: return QStringLiteral("Empresa");
        case StepId::Usuarios: return QStringLiteral("Usuários");
        case StepId::Vendedor: return QStringLiteral("Vendedores");
        case StepId::Produtos: return QStringLiteral("Produtos");
        case StepId::Vendas: return QStringLiteral("Vendas");
        case StepId::Estoque: return QStringLiteral("Estoque");
        case StepId::Clientes: return QStringLiteral("Clientes");
        case StepId::Prevendas: return QStringLiteral("Pré vendas");
    }
    return {};
}

}  // namespace zelvar::app
