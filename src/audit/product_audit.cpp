/*
 * Audits the target's Produto against the back office's eligible products, with each product's
 * values derived as the products export derives them. ProductComparison works out the written
 * columns and their comparable forms once. HeldProducts then reads every target row into a hash
 * keyed by Codigo_Interno, with those same columns in the same order. auditProducts walks the
 * back-office rows and derives each product. compare adds "ausente" for a code the target lacks;
 * otherwise it adds at most one finding per kind of difference.
 */
#include "audit/product_audit.h"

#include <QHash>

#include "audit/comparable.h"
#include "export/product_selection.h"
#include "store/positional_statement.h"

namespace zelvar::audit {

namespace {

// What a difference in a column is called.
QString kindOf(const QString& column) {
    // Keys are upper-case column names, because kindOf upper-cases its argument before the lookup.
    static const QHash<QString, QString> kinds{
        {QStringLiteral("VALOR_VENDA"), QStringLiteral("preço diferente")},
        {QStringLiteral("ID_UNIDADE_PRODUTO"), QStringLiteral("unidade diferente")},
        {QStringLiteral("NOME"), QStringLiteral("descrição diferente")},
        {QStringLiteral("DESCRICAO"), QStringLiteral("descrição diferente")},
        {QStringLiteral("DESCRICAO_PDV"), QStringLiteral("descrição diferente")},
        {QStringLiteral("GTIN"), QStringLiteral("código de barras diferente")},
        {QStringLiteral("ESTOQUE_MIN"), QStringLiteral("estoque mínimo ou máximo diferente")},
        {QStringLiteral("ESTOQUE_MAX"), QStringLiteral("estoque mínimo ou máximo diferente")},
    };
    // Any column not listed counts as a tax difference. For example, "valor_venda" upper-cases to
    // VALOR_VENDA and gives "preço diferente", while a fiscal code column falls to the default.
    return kinds.value(column.toUpper(), QStringLiteral("tributação diferente"));
}

// The target's rows by product code, each with the compared columns.
class HeldProducts {
public:
    // columns must come in the same order as ProductComparison::columns(), because compare matches
    // held values to written columns by position. Each value is read at i + 1 since position 0 is
    // Codigo_Interno.
    HeldProducts(store::Connection& target, const QStringList& columns, const store::TableInfo& table) {
        store::PositionalStatement rows(
            target,
            QStringLiteral("SELECT Codigo_Interno, %1 FROM Produto").arg(columns.join(QStringLiteral(", "))));
        rows.exec();
        QList<ComparableColumn> comparables;
        for (const QString& column : columns)
            comparables.append(ComparableColumn(table.column(column)));
        while (rows.next()) {
            PackedValues values;
            for (int i = 0; i < comparables.size(); ++i)
                values.append(comparables.at(i).of(rows.value(i + 1)));
            // A code held by several rows keeps every row, in the order read, so compare checks
            // each of them.
            byCode_[rows.value(0).toString()].append(std::move(values));
        }
    }

    // Returns null for a code the target lacks. Otherwise it returns a pointer into the hash,
    // which stays valid as long as this object does, because the hash is never changed after
    // construction.
    const QList<PackedValues>* rowsOf(const QString& code) const {
        const auto found = byCode_.constFind(code);
        return found == byCode_.constEnd() ? nullptr : &*found;
    }

private:
    QHash<QString, QList<PackedValues>> byCode_;
};

class ProductComparison {
public:
    ProductComparison(store::Connection& target, exporting::ProductTarget which, bool withTaxAmount,
                      AreaFindings& findings)
        : target_(target),
          which_(which),
          withTaxAmount_(withTaxAmount),
          table_(target.table(QStringLiteral("Produto"))),
          findings_(findings) {
        // Asks for the columns of an empty product only to learn their names. compare indexes held
        // values and comparables_ by position, so the list for a real product must match this one
        // in length and order.
        for (const exporting::WrittenColumn& column :
             exporting::writtenProductColumns({}, which_, withTaxAmount_, table_, target_)) {
            columns_ << column.name;
            comparables_.append(ComparableColumn(table_.column(column.name)));
        }
    }

    const QStringList& columns() const { return columns_; }
    const store::TableInfo& table() const { return table_; }

    void compare(const exporting::ProductValues& product, const HeldProducts& held) {
        const QList<PackedValues>* rows = held.rowsOf(product.code);
        if (!rows) {
            findings_.add(QStringLiteral("ausente"), product.code);
            return;
        }
        const QList<exporting::WrittenColumn> written =
            exporting::writtenProductColumns(product, which_, withTaxAmount_, table_, target_);
        // Keeps one message per kind. If NOME and DESCRICAO both differ, only the first of them in
        // column order is reported under "descrição diferente".
        QHash<QString, QString> differences;  // by kind, the first column's
        for (const PackedValues& row : *rows) {
            const QStringList held = row.values();
            for (int i = 0; i < written.size(); ++i) {
                const QString& actual = held.at(i);
                const QString rewritten = comparables_.at(i).of(written.at(i).rewritten);
                // A held value passes if it equals either what an update would rewrite or what an
                // insert would write, both normalised the same way as the held value.
                if (actual == rewritten || actual == comparables_.at(i).of(written.at(i).inserted))
                    continue;
                const QString kind = kindOf(columns_.at(i));
                if (!differences.contains(kind))
                    differences.insert(
                        kind, QStringLiteral("%1: %2 %3, retaguarda %4")
                                  .arg(product.code, columns_.at(i), shown(actual), shown(rewritten)));
            }
        }
        // QHash iteration order is unspecified, so the order in which a product's kinds are added
        // can vary between runs.
        for (auto it = differences.constBegin(); it != differences.constEnd(); ++it)
            findings_.add(it.key(), it.value());
    }

private:
    static QString shown(const QString& value) { return QStringLiteral("\"%1\"").arg(value); }

    store::Connection& target_;
    exporting::ProductTarget which_;
    bool withTaxAmount_;
    store::TableInfo table_;
    AreaFindings& findings_;
    QStringList columns_;
    QList<ComparableColumn> comparables_;
};

}  // namespace

void auditProducts(store::Connection& backOffice, store::Connection& target, exporting::ProductTarget which,
                   const exporting::DerivationContext& derivation, AreaFindings& findings) {
    const store::ConnectionUse useBackOffice(backOffice);
    const store::ConnectionUse useTarget(target);
    // Only one installation number leaves out the tax amount columns, so any other installation
    // compares them too.
    const bool withTaxAmount = derivation.installationNumber != exporting::kInstallationWithoutTaxAmount;
    ProductComparison comparison(target, which, withTaxAmount, findings);
    // Built after the comparison because it reads exactly the comparison's columns from the
    // comparison's catalogue entry.
    const HeldProducts held(target, comparison.columns(), comparison.table());
    store::PositionalStatement products(backOffice, exporting::eligibleProductsSql());
    products.exec();
    std::optional<exporting::ProductColumns> columns;
    while (products.next()) {
        // The column mapping is built from the open statement on its first row, so an empty result
        // never builds it.
        if (!columns)
            columns.emplace(products);
        comparison.compare(columns->derive(products, derivation), held);
    }
}

}  // namespace zelvar::audit
