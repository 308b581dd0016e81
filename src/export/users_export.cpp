/*
 * Copies back-office users into the point of sale and, when the counter is active, into the
 * counter. run first stamps every Splash row that has no stamp, using a stamp one second before
 * the run. It then reads all users, reads the operators' logins with their newest stamps, sorts
 * the users by name and hands each selected user to UserWriter. For each user, UserWriter writes
 * the employee, then the operator bound to that employee's ID, then the counter row bound to the
 * operator's ID. A refused stamping fails the step only after the users are copied.
 */
#include "export/users_export.h"

#include <QHash>
#include <algorithm>
#include <optional>

#include "export/staff_rows.h"
#include "export/stamps.h"
#include "store/query.h"
#include "store/table.h"
#include "store/text_width.h"
#include "store/transaction.h"

namespace zelvar::exporting {

namespace {

// Passed to stampUnstampedRows with the run's stamp as :Agora, so rows that had no stamp carry the
// same stamp this run writes to the operators.
const QString kStampSql =
    QStringLiteral("UPDATE Splash SET Sincronizacao = :Agora WHERE Sincronizacao IS NULL");

// The back office's half of the users' selection; the point of sale's half
// is the operators' logins with their newest stamps.
const QString kUsersSql = QStringLiteral(
    "SELECT Splash.Nome, Splash.Senha, Splash.Administrador, Splash.Sincronizacao, Cad_Vendedor.Vendedor, "
    "Cad_Vendedor.Comissao, Cad_Vendedor.Fone, Cad_Vendedor.Celular\n"
    "FROM Splash Splash\n"
    "  LEFT JOIN Cad_Vendedor Cad_Vendedor\n"
    "  ON Splash.VendedorCRM = Cad_Vendedor.Vendedor");

// One row of kUsersSql. vendedor is empty when the LEFT JOIN finds no seller, and sincronizacao
// may be invalid.
struct User {
    QString nome;
    QString senha;
    QString administrador;
    QDateTime sincronizacao;
    QString vendedor;
    double comissao = 0;
    QString fone;
    QString celular;
};

// G for an administrator, O for a user with a seller, S for the others.
QString levelOf(const User& user) {
    // Only the exact text "T" marks an administrator, so empty and any other value fall to S or O.
    // For example, "T" with seller 7 gives G, and "F" with no seller gives S.
    if (user.administrador == u"T")
        return QStringLiteral("G");
    return user.vendedor.isEmpty() ? QStringLiteral("S") : QStringLiteral("O");
}

// stampsLeft is asked once for the whole table, and each row's own stamp then goes through
// stampOrPending with the run's stamp.
QList<User> backOfficeUsers(store::Connection& backOffice, const QDateTime& stamp) {
    store::Query query(backOffice, kUsersSql);
    query.exec();
    const bool stampsLeft = leavesStamps(backOffice, QStringLiteral("Splash"));
    QList<User> users;
    while (query.next()) {
        users.append(
            {query.text(QStringLiteral("Nome")), query.text(QStringLiteral("Senha")),
             query.text(QStringLiteral("Administrador")),
             stampOrPending(fullStampOf(query.value(QStringLiteral("Sincronizacao"))), stampsLeft, stamp),
             query.text(QStringLiteral("Vendedor")), query.number(QStringLiteral("Comissao")),
             query.text(QStringLiteral("Fone")), query.text(QStringLiteral("Celular"))});
    }
    return users;
}

// A user whose login no operator has yet, or whose back-office stamp is
// later than the newest stamp of its login. A login whose rows carry no
// stamp, or a user without a stamp, compares as not later.
bool isSelected(const User& user, const QString& login, const QHash<QString, QDateTime>& logins) {
    // The key is the login as cut by loginOf, so a long name that an operator already holds is
    // found rather than treated as new.
    const auto found = logins.constFind(login);
    if (found == logins.constEnd())
        return true;
    // For example, a user stamped 10:00:05 against an operator's newest stamp of 10:00:00 is
    // copied. A user stamped at this run's stamp equals the operator stamp written by
    // writeOperator, so it is not copied again.
    return found->isValid() && user.sincronizacao.isValid() && user.sincronizacao > *found;
}

// Writes one user to the point of sale and the counter.
class UserWriter {
public:
    // counterUsers_ is filled only when the counter is active; write() and replaceCounterUser
    // depend on that to skip or reach the counter.
    UserWriter(sync::StepContext& context, const QDateTime& stamp)
        : context_(context),
          stamp_(stamp),
          employees_(context.db.paf, QStringLiteral("ECF_Funcionario")),
          operators_(context.db.paf, QStringLiteral("ECF_Operador")) {
        if (context.db.BalcaoAtivo)
            counterUsers_.emplace(context.db.balcao, QStringLiteral("Usuario"));
    }

    // The login the operator's column keeps for the user's name.
    QString loginOf(const User& user) const {
        // fit is applied to the ECF_Operador LOGIN column, which matches how the keys of
        // operatorLogins are compared in run.
        return operators_.fit(QStringLiteral("LOGIN"), user.nome).toString();
    }

    // The counter's transaction is opened and committed inside the point of sale's. An exception
    // anywhere before the last commit leaves the point of sale's writes for this user uncommitted.
    void write(const User& user) {
        store::Transaction pointOfSale(context_.db.paf);
        const qint64 employeeId = writeEmployee(user);
        const qint64 operatorId = writeOperator(user, employeeId);
        if (counterUsers_) {
            store::Transaction counter(context_.db.balcao);
            replaceCounterUser(user, operatorId);
            counter.commit();
        }
        pointOfSale.commit();
    }

private:
    // The text is cut to 10 characters before fit adapts it to the column, for both TELEFONE and
    // CELULAR.
    QVariant telephone(const QString& column, const QString& text) const {
        return employees_.fit(column, store::cutToWidth(text, 10));
    }

    // Employees are matched by exact NOME. When one exists, every employee of that name is
    // updated, but the operator is bound to the first row found.
    qint64 writeEmployee(const User& user) {
        const QList<store::Record> found = rowsHolding(employees_, QStringLiteral("NOME"), user.nome);
        if (!found.isEmpty()) {
            updateEmployee(user);
            return found.first().integer(QStringLiteral("ID"));
        }
        // A new ID is drawn from ECF_Funcionario, and the insert carries it explicitly through
        // insertWithId.
        const qint64 id = freeId(context_.db.paf, {QStringLiteral("ECF_Funcionario")}, 0);
        insertWithId(employees_,
                     {{QStringLiteral("ID"), id},
                      {QStringLiteral("NOME"), user.nome},
                      {QStringLiteral("TELEFONE"), textOrNull(telephone("TELEFONE", user.fone).toString())},
                      {QStringLiteral("CELULAR"), textOrNull(telephone("CELULAR", user.celular).toString())},
                      {QStringLiteral("COMISSAO_VISTA"), user.comissao},
                      {QStringLiteral("NIVEL_AUTORIZACAO"), levelOf(user)}});
        context_.report.inserted(sync::tableIn(employees_.connection(), employees_.info().name()));
        return id;
    }

    // Every employee of that exact name takes the user's telephones,
    // commission and level.
    void updateEmployee(const User& user) {
        // The level goes into the SQL text, where it can only be G, O or S. The name is compared
        // through the dialect's exactEquals against the :Nome parameter.
        const QString sql = QStringLiteral(
                                "UPDATE ECF_Funcionario SET \n"
                                "TELEFONE = :Telefone\n"
                                ", CELULAR = :Celular\n"
                                ", COMISSAO_VISTA = :Comissao\n"
                                ", NIVEL_AUTORIZACAO = '%1'\n"
                                "WHERE %2")
                                .arg(levelOf(user), context_.db.paf.dialect().exactEquals(
                                                        QStringLiteral("Nome"), QStringLiteral("Nome")));
        const int rows =
            store::Query::execute(context_.db.paf, sql,
                                  {{QStringLiteral("Telefone"), telephone("TELEFONE", user.fone)},
                                   {QStringLiteral("Celular"), telephone("CELULAR", user.celular)},
                                   {QStringLiteral("Comissao"), user.comissao},
                                   {QStringLiteral("Nome"), user.nome}});
        // The number of rows the UPDATE touched is reported, which can exceed one when several
        // employees share the name.
        context_.report.updated(sync::tableIn(employees_.connection(), employees_.info().name()), rows);
    }

    // The operator is found by its employee, not by login. An existing operator gets the login,
    // password and stamp overwritten; otherwise a new operator is inserted under a free ID.
    qint64 writeOperator(const User& user, qint64 employeeId) {
        const store::Assignments login{
            {QStringLiteral("LOGIN"), user.nome},
            {QStringLiteral("SENHA"), user.senha},
            {QStringLiteral("SincronizacaoDorvak"), stampBinding(context_.db.paf, stamp_)}};
        const std::optional<store::Record> found =
            operators_.locate(QStringLiteral("ID_ECF_FUNCIONARIO"), employeeId);
        if (found) {
            operators_.update(login, operators_.keyOf(*found));
            context_.report.updated(sync::tableIn(operators_.connection(), operators_.info().name()));
            return found->integer(QStringLiteral("ID"));
        }
        const qint64 id = freeId(context_.db.paf, {QStringLiteral("ECF_Operador")}, 0);
        insertWithId(operators_, store::Assignments{{QStringLiteral("ID"), id},
                                                    {QStringLiteral("ID_ECF_FUNCIONARIO"), employeeId}} +
                                     login);
        context_.report.inserted(sync::tableIn(operators_.connection(), operators_.info().name()));
        return id;
    }

    // The user's counter row, deleted and inserted again under the
    // operator's ID; under a free ID when another login holds that one.
    void replaceCounterUser(const User& user, qint64 operatorId) {
        // Every counter row holding the cut login is removed first. The user is then inserted
        // again, so duplicate rows of one login collapse to one.
        store::Table& counter = *counterUsers_;
        const QString login = counter.fit(QStringLiteral("LOGIN"), user.nome).toString();
        for (const store::Record& row : rowsHolding(counter, QStringLiteral("LOGIN"), login)) {
            counter.remove(counter.keyOf(row));
            context_.report.deleted(sync::tableIn(counter.connection(), counter.info().name()));
        }
        qint64 id = operatorId;
        // If a row of another login still holds the operator's ID after the deletions, a free ID
        // of Usuario is used instead.
        if (counter.locate(QStringLiteral("ID"), id))
            id = freeId(context_.db.balcao, {QStringLiteral("Usuario")}, 0);
        insertWithId(counter, {{QStringLiteral("ID"), id},
                               {QStringLiteral("ID_PAPEL"), 1},
                               {QStringLiteral("ID_COLABORADOR"), 2},
                               {QStringLiteral("LOGIN"), user.nome},
                               {QStringLiteral("SENHA"), user.senha},
                               {QStringLiteral("NIVEL_AUTORIZACAO_ECF"), levelOf(user)}});
        context_.report.inserted(sync::tableIn(counter.connection(), counter.info().name()));
    }

    // A reference: the writer must not outlive the StepContext given to the constructor.
    sync::StepContext& context_;
    QDateTime stamp_;
    store::Table employees_;
    store::Table operators_;
    std::optional<store::Table> counterUsers_;
};

}  // namespace

void UsersExport::run(sync::StepContext& context) {
    // The back-office session is held for the whole step, covering the stamping, the reading and
    // the final check of refused stamps.
    const store::ConnectionUse backOffice(context.db.confeccao);  // one session for the step
    const QDateTime stamp = secondBeforeRun(context.clock.now());
    // The refusal is kept rather than raised, so users are still copied and the step fails only at
    // the end.
    const QString refusal = stampUnstampedRows(context, QStringLiteral("Splash"), kStampSql, stamp);

    QList<User> users = backOfficeUsers(context.db.confeccao, stamp);
    context.report.read(sync::tableIn(context.db.confeccao, QStringLiteral("Splash")), users.size());
    const QHash<QString, QDateTime> logins = operatorLogins(context.db.paf);
    UserWriter writer(context, stamp);
    // Sorting by name fixes the order of writes. A failure therefore stops at a predictable user,
    // with all earlier names already written.
    std::sort(users.begin(), users.end(), [](const User& a, const User& b) { return a.nome < b.nome; });
    int written = 0;
    for (const User& user : users) {
        // A user that is not selected is skipped without touching either database.
        if (!isSelected(user, writer.loginOf(user), logins))
            continue;
        writer.write(user);
        ++written;
    }
    context.note(written == 0 ? QStringLiteral("usuários em dia")
                              : QStringLiteral("%1 usuários copiados").arg(written));
    // This runs after the note, so a refused stamping fails the step while the count of copied
    // users is still shown.
    failIfStampsRefused(context.db.confeccao, QStringLiteral("Splash"), refusal);
}

}  // namespace zelvar::exporting
