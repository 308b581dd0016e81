#include "export/sellers_export.h"

#include <QHash>
#include <algorithm>
#include <optional>

#include "export/staff_rows.h"
#include "export/stamps.h"
#include "store/dates.h"
#include "store/query.h"
#include "store/table.h"
#include "store/text_width.h"
#include "store/transaction.h"

namespace zelvar::exporting {

namespace {

const QString kStampSql =
    QStringLiteral("UPDATE Cad_Vendedor SET Sincronizacao = :Agora WHERE Sincronizacao IS NULL");

QString sellersSql(const store::Connection& backOffice) {
    return QStringLiteral(
               "SELECT Cad_vendedor.Vendedor, Cad_vendedor.Nome, Cad_vendedor.Sincronizacao, "
               "Cad_Vendedor.Comissao, "
               "Cad_Vendedor.Fone, Cad_Vendedor.Celular\n"
               "FROM Cad_Vendedor\n"
               "WHERE %1\n"
               "  AND Inativo = 'F'")
        .arg(changedSince(backOffice, QStringLiteral("Cad_Vendedor"), QStringLiteral("SincronizacaoMaxima")));
}

const QString kPassword = QStringLiteral("~~~~");

struct Seller {
    QString vendedor;
    QString nome;
    QDateTime sincronizacao;
    double comissao = 0;
    QString celular;

    QString employeeName() const { return QString(nome + QStringLiteral("(ven)")); }
};

// The active sellers in the back office's order. Every stamped one: which
// of them changed since they were last written is told by their operators.
QList<Seller> activeSellers(store::Connection& backOffice, const QDateTime& stamp) {
    store::Query query(backOffice, sellersSql(backOffice));
    query.bind(QStringLiteral("SincronizacaoMaxima"), store::dates::zeroDate());
    query.exec();
    const bool stampsLeft = leavesStamps(backOffice, QStringLiteral("Cad_Vendedor"));
    QList<Seller> sellers;
    while (query.next()) {
        sellers.append(
            {query.text(QStringLiteral("Vendedor")), query.text(QStringLiteral("Nome")),
             stampOrPending(fullStampOf(query.value(QStringLiteral("Sincronizacao"))), stampsLeft, stamp),
             query.number(QStringLiteral("Comissao")), query.text(QStringLiteral("Celular"))});
    }
    return sellers;
}

bool hasTelephone(const store::Record& employee) {
    return !employee.text(QStringLiteral("TELEFONE")).isEmpty();
}

// Writes one seller to the point of sale. Statements that would reach no
// row are not sent.
class SellerWriter {
public:
    SellerWriter(sync::StepContext& context, const QDateTime& stamp)
        : context_(context),
          stamp_(stamp),
          employees_(context.db.paf, QStringLiteral("ECF_Funcionario")),
          operators_(context.db.paf, QStringLiteral("ECF_Operador")),
          logins_(operatorLogins(context.db.paf)) {}

    // The seller's operator login, "(vendedor)" cut with the name to the
    // login's width.
    QString loginOf(const Seller& seller) const {
        return operators_.fit(QStringLiteral("LOGIN"), QString(seller.nome + QStringLiteral("(vendedor)")))
            .toString();
    }

    // A seller whose operator carries no stamp, or an older one than the
    // seller's.
    bool changed(const Seller& seller) const {
        const QDateTime written = logins_.value(loginOf(seller));
        return !written.isValid() || !seller.sincronizacao.isValid() || seller.sincronizacao > written;
    }

    // True when some row was written. What is to be written is read first,
    // so that a seller with nothing to write costs no transaction.
    bool write(const Seller& seller) {
        const bool tie = needsTie(seller);
        const bool found =
            tie || !rowsHolding(employees_, QStringLiteral("TELEFONE"), seller.vendedor).isEmpty();
        const bool employee = found && hasSellerEmployee(seller);
        const bool login = found && logins_.contains(loginOf(seller));
        const std::optional<qint64> withoutOperator =
            employee && !login ? employeeWithoutOperator(seller) : std::nullopt;
        if (found && !tie && !employee && !login)
            return false;
        store::Transaction pointOfSale(context_.db.paf);
        if (tie)
            tieEmployee(seller);
        if (!found)
            insertSeller(seller);
        if (employee)
            updateEmployee(seller);
        if (login)
            updateOperator(seller);
        if (withoutOperator)
            insertOperator(seller, *withoutOperator);
        pointOfSale.commit();
        return true;
    }

private:
    QString exactName(const QString& column, const QString& parameter) const {
        return context_.db.paf.dialect().exactEquals(column, parameter);
    }

    // Whether an employee of the seller's plain name has no telephone.
    bool needsTie(const Seller& seller) {
        const QList<store::Record> named = rowsHolding(employees_, QStringLiteral("NOME"), seller.nome);
        return !std::all_of(named.begin(), named.end(), hasTelephone);
    }

    // Whether an employee of the seller's "(ven)" name has a telephone.
    bool hasSellerEmployee(const Seller& seller) {
        const QList<store::Record> named =
            rowsHolding(employees_, QStringLiteral("NOME"), seller.employeeName());
        return std::any_of(named.begin(), named.end(), hasTelephone);
    }

    // The seller's "(ven)" employee when no operator belongs to it (an
    // operator insert that once failed on a key taken by the users step left
    // it so): without it the seller would be written again at every run.
    std::optional<qint64> employeeWithoutOperator(const Seller& seller) {
        for (const store::Record& row :
             rowsHolding(employees_, QStringLiteral("NOME"), seller.employeeName())) {
            const qint64 id = row.integer(QStringLiteral("ID"));
            if (hasTelephone(row) && !operators_.locate(QStringLiteral("ID_ECF_FUNCIONARIO"), id))
                return id;
        }
        return std::nullopt;
    }

    // An employee of the seller's plain name without a telephone takes the
    // seller's code.
    void tieEmployee(const Seller& seller) {
        const QString sql = QStringLiteral(
                                "UPDATE ECF_Funcionario SET \n"
                                "Telefone = :Vendedor\n"
                                "WHERE (Telefone = '' OR Telefone IS NULL) AND %1")
                                .arg(exactName(QStringLiteral("Nome"), QStringLiteral("Nome")));
        context_.report.updated(
            sync::tableIn(employees_.connection(), employees_.info().name()),
            store::Query::execute(
                context_.db.paf, sql,
                {{QStringLiteral("Vendedor"), employees_.fit(QStringLiteral("TELEFONE"), seller.vendedor)},
                 {QStringLiteral("Nome"), seller.nome}}));
    }

    QVariant celular(const Seller& seller) const {
        return employees_.fit(QStringLiteral("CELULAR"), store::cutToWidth(seller.celular, 10));
    }

    // The "(ven)" employee takes the seller's mobile and commission.
    void updateEmployee(const Seller& seller) {
        const QString sql = QStringLiteral(
                                "UPDATE ECF_Funcionario SET \n"
                                "CELULAR = :Celular\n"
                                ", COMISSAO_VISTA = :Comissao\n"
                                ", NIVEL_AUTORIZACAO = 'O'\n"
                                "WHERE Telefone <> '' AND %1")
                                .arg(exactName(QStringLiteral("Nome"), QStringLiteral("Nome")));
        context_.report.updated(sync::tableIn(employees_.connection(), employees_.info().name()),
                                store::Query::execute(context_.db.paf, sql,
                                                      {{QStringLiteral("Celular"), celular(seller)},
                                                       {QStringLiteral("Comissao"), seller.comissao},
                                                       {QStringLiteral("Nome"), seller.employeeName()}}));
    }

    // The "(vendedor)" operator takes the run's stamp.
    void updateOperator(const Seller& seller) {
        const QString login = loginOf(seller);
        const QString sql = QStringLiteral(
                                "UPDATE ECF_Operador SET \n"
                                "Login = :Login\n"
                                ", SincronizacaoDorvak = :Agora\n"
                                "WHERE %1")
                                .arg(exactName(QStringLiteral("Login"), QStringLiteral("Login")));
        context_.report.updated(
            sync::tableIn(operators_.connection(), operators_.info().name()),
            store::Query::execute(context_.db.paf, sql,
                                  {{QStringLiteral("Login"), login},
                                   {QStringLiteral("Agora"), stampBinding(context_.db.paf, stamp_)}}));
        logins_.insert(login, stamp_);
    }

    // A new employee and operator under one ID free in both tables.
    void insertSeller(const Seller& seller) {
        const qint64 id =
            freeId(context_.db.paf, {QStringLiteral("ECF_Funcionario"), QStringLiteral("ECF_Operador")}, 1);
        insertWithId(employees_, {{QStringLiteral("ID"), id},
                                  {QStringLiteral("NOME"), seller.employeeName()},
                                  {QStringLiteral("TELEFONE"), seller.vendedor},
                                  {QStringLiteral("CELULAR"), textOrNull(celular(seller).toString())},
                                  {QStringLiteral("COMISSAO_VISTA"), seller.comissao},
                                  {QStringLiteral("NIVEL_AUTORIZACAO"), QStringLiteral("O")}});
        context_.report.inserted(sync::tableIn(employees_.connection(), employees_.info().name()));
        insertOperator(seller, id, id);
    }

    // The seller's operator for the employee, under the employee's ID where
    // the operators leave it free.
    void insertOperator(const Seller& seller, qint64 employeeId) {
        const bool taken = operators_.locate(QStringLiteral("ID"), employeeId).has_value();
        insertOperator(seller, employeeId,
                       taken ? freeId(context_.db.paf, {QStringLiteral("ECF_Operador")}, 1) : employeeId);
    }

    void insertOperator(const Seller& seller, qint64 employeeId, qint64 id) {
        const QString login = loginOf(seller);
        insertWithId(operators_,
                     {{QStringLiteral("ID"), id},
                      {QStringLiteral("ID_ECF_FUNCIONARIO"), employeeId},
                      {QStringLiteral("LOGIN"), login},
                      {QStringLiteral("SENHA"), kPassword},
                      {QStringLiteral("SincronizacaoDorvak"), stampBinding(context_.db.paf, stamp_)}});
        context_.report.inserted(sync::tableIn(operators_.connection(), operators_.info().name()));
        logins_.insert(login, stamp_);
    }

    sync::StepContext& context_;
    QDateTime stamp_;
    store::Table employees_;
    store::Table operators_;
    QHash<QString, QDateTime> logins_;
};

}  // namespace

void SellersExport::run(sync::StepContext& context) {
    const store::ConnectionUse backOffice(context.db.confeccao);  // one session for the step
    const QDateTime stamp = secondBeforeRun(context.clock.now());
    const QString refusal = stampUnstampedRows(context, QStringLiteral("Cad_Vendedor"), kStampSql, stamp);

    const QList<Seller> sellers = activeSellers(context.db.confeccao, stamp);
    context.report.read(sync::tableIn(context.db.confeccao, QStringLiteral("Cad_Vendedor")), sellers.size());
    SellerWriter writer(context, stamp);
    int written = 0;
    for (const Seller& seller : sellers) {
        if (writer.changed(seller) && writer.write(seller))
            ++written;
    }
    context.note(written == 0 ? QStringLiteral("vendedores em dia")
                              : QStringLiteral("%1 vendedores copiados").arg(written));
    failIfStampsRefused(context.db.confeccao, QStringLiteral("Cad_Vendedor"), refusal);
}

}  // namespace zelvar::exporting
