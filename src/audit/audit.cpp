/*
 * Runs the read-only audit area by area through one Auditor. For each area it checks that the
 * needed databases are open, then runs the comparison inside a try. That try turns a DbError or
 * std::exception into the area's error. Each area is timed and appended to the report in call
 * order. The two product areas share a derivation context that the Auditor builds on first use.
 * take() hands out the finished report.
 */
#include "audit/audit.h"

#include <QElapsedTimer>
#include <functional>

#include "audit/client_audit.h"
#include "audit/presale_audit.h"
#include "audit/product_audit.h"
#include "audit/receipt_audit.h"
#include "audit/staff_audit.h"
#include "audit/stock_audit.h"
#include "audit/summary_audit.h"
#include "export/product_run.h"
#include "export/products_export.h"
#include "export/stock_export.h"

namespace zelvar::audit {

namespace {

// Bit flags combined with |. The back office is checked for every area, so it needs no flag.
enum Needs : unsigned { PointOfSale = 1u, Counter = 2u };

class Auditor {
public:
    Auditor(store::Databases& db, std::int32_t installationNumber)
        : db_(db), installationNumber_(installationNumber) {}

    // Each call appends exactly one AreaFindings, whether skipped, failed or compared, so the
    // report lists the areas in the order runAudit calls them.
    void area(const QString& name, unsigned needs, const std::function<void(AreaFindings&)>& compare) {
        QElapsedTimer timer;
        timer.start();
        AreaFindings findings(name);
        // Once a skip reason is set, compare is never called.
        if (const QString reason = unusable(needs); !reason.isEmpty())
            findings.skip(reason);
        else
            compareGuarded(findings, compare);
        findings.setDuration(std::chrono::milliseconds(timer.elapsed()));
        report_.areas.append(std::move(findings));
    }

    // The derivation context of the products export, read once. The till's
    // and the counter's products are compared one after the other, each
    // reading the back office's: one reading for both would hold both
    // tables' rows at once, some 60 MB more at 100,000 products, for no
    // time saved.
    const exporting::DerivationContext& derivation() {
        // units_ also serves as the read-once flag. derivation_ holds a pointer into units_, so
        // units_ must not be reset while derivation_ is in use.
        if (!units_) {
            units_ = exporting::readUnits(db_.paf);
            derivation_ = {installationNumber_, exporting::readStateRates(db_.confeccao), &*units_};
        }
        return derivation_;
    }

    std::int32_t installationNumber() const { return installationNumber_; }
    AuditReport take() { return std::move(report_); }

private:
    QString unusable(unsigned needs) const {
        // The back office is checked first, so when it is closed every area reports that reason,
        // whatever its flags.
        if (!db_.ConfeccaoAtivo)
            return QStringLiteral("o retaguarda não abriu");
        if ((needs & PointOfSale) && !db_.PAFAtivo)
            return QStringLiteral("o PAF não abriu");
        if ((needs & Counter) && !db_.BalcaoAtivo)
            return QStringLiteral("o balcão não está em uso");
        return {};
    }

    static void compareGuarded(AreaFindings& findings, const std::function<void(AreaFindings&)>& compare) {
        try {
            compare(findings);
        } catch (const store::DbError& error) {
            // Caught before std::exception so that a DbError reports through message(). Exceptions
            // of any other type escape and end runAudit.
            findings.fail(error.message());
        } catch (const std::exception& error) {
            findings.fail(QString::fromLocal8Bit(error.what()));
        }
    }

    store::Databases& db_;
    std::int32_t installationNumber_;
    AuditReport report_;
    std::optional<exporting::UnitTable> units_;
    exporting::DerivationContext derivation_;
};

}  // namespace

AuditReport runAudit(store::Databases& db, std::int32_t installationNumber) {
    Auditor auditor(db, installationNumber);
    // derivation() is called inside the comparison, so a skipped area never reads the units or the
    // state rates.
    auditor.area(QStringLiteral("Produtos (PAF)"), PointOfSale, [&](AreaFindings& findings) {
        auditProducts(db.confeccao, db.paf, exporting::ProductTarget::PointOfSale, auditor.derivation(),
                      findings);
    });
    // The counter's products also need the till open, because the shared derivation reads the
    // units from db.paf.
    auditor.area(QStringLiteral("Produtos (balcão)"), PointOfSale | Counter, [&](AreaFindings& findings) {
        auditProducts(db.confeccao, db.balcao, exporting::ProductTarget::Counter, auditor.derivation(),
                      findings);
    });
    auditor.area(QStringLiteral("Estoque"), PointOfSale, [&](AreaFindings& findings) {
        // This skip happens inside the comparison, after the database check, so a closed database
        // still takes precedence as the reason.
        if (auditor.installationNumber() == exporting::kInstallationWithoutStock)
            findings.skip(QStringLiteral("esta instalação não exporta o estoque"));
        else
            auditStock(db.confeccao, db.paf, findings);
    });
    auditor.area(QStringLiteral("Usuários"), PointOfSale,
                 [&](AreaFindings& findings) { auditUsers(db, findings); });
    auditor.area(QStringLiteral("Vendedores"), PointOfSale,
                 [&](AreaFindings& findings) { auditSellers(db, findings); });
    auditor.area(QStringLiteral("Clientes"), PointOfSale | Counter,
                 [&](AreaFindings& findings) { auditClients(db, findings); });
    auditor.area(QStringLiteral("Cupons"), PointOfSale,
                 [&](AreaFindings& findings) { auditReceipts(db, findings); });
    auditor.area(QStringLiteral("Pré-vendas"), Counter,
                 [&](AreaFindings& findings) { auditPresales(db, findings); });
    auditor.area(QStringLiteral("Resumos diários"), PointOfSale,
                 [&](AreaFindings& findings) { auditSummaries(db, findings); });
    return auditor.take();
}

}  // namespace zelvar::audit
