/*
 * Fills the people tables of the three databases. Sellers and users go to the back office;
 * employees, operators and open cash movements go to the point of sale; and users go to the
 * counter. Each database's set is written in its own transaction, committed back office first,
 * then point of sale, then counter. sellerAt derives a seller's code and name from its index, and
 * users, a point of sale employee and sellerCode all refer back to sellers through it. Names and
 * passwords deliberately carry quotes, backslashes and accented letters.
 */
#include "demo/fill.h"
#include "demo/row_writer.h"
#include "demo/texts.h"
#include "store/transaction.h"

namespace zelvar::demo::fill {

namespace {

// A seller's code and display name, derived rather than stored.
struct Seller {
    QString code;
    QString name;
};

Seller sellerAt(const Plan& plan, int index) {
    static const QStringList names{QStringLiteral("Carlos Peçanha"), QStringLiteral("Beatriz O'Neill"),
                                   QStringLiteral("Vendedora Açaí da Silva"), QStringLiteral("Zé"),
                                   QStringLiteral("Ana \"Aninha\" Souza")};
    // The first five sellers take the fixed names and codes 01 to 05, from index + 1 padded to two
    // digits.
    if (index < names.size())
        return {QStringLiteral("%1").arg(index + 1, 2, 10, QChar(u'0')), names.at(index)};
    // Past the fixed list, names come from a dice keyed by Kind::Staff and the index. Index 5 gets
    // code 105 instead of 06, and later ones continue as 07, 08, ….
    Dice dice = diceFor(plan, Kind::Staff, index);
    const QString code = index == names.size() ? QStringLiteral("105") : QStringLiteral("%1").arg(index + 1, 2, 10, QChar(u'0'));
    return {code, dice.pick(texts::firstNames()) + u' ' + dice.pick(texts::lastNames())};
}

// Some stamped, some never stamped, one inactive.
void sellers(store::Connection& db, const Plan& plan) {
    RowWriter writer(db, QStringLiteral("Cad_Vendedor"),
                     {QStringLiteral("Vendedor"), QStringLiteral("Nome"), QStringLiteral("Comissao"), QStringLiteral("Fone"),
                      QStringLiteral("Celular"), QStringLiteral("Inativo"), QStringLiteral("Sincronizacao")});
    // Commissions cycle every four sellers, so seller 4 gets 3.0 again.
    static const QList<double> commissions{3.0, 2.5, 5.0, 0.0};
    for (int i = 0; i < plan.scale.sellers; ++i) {
        const Seller seller = sellerAt(plan, i);
        // Sellers at i % 3 == 1 have no stamp. The others are stamped i + 2 hours before plan.now,
        // so seller 0 is 2 hours back and seller 3 is 5 hours back.
        const QDateTime stamp = i % 3 == 1 ? QDateTime() : plan.now.addSecs(-3600 * (i + 2));
        // Phone and mobile numbers are built from the index. Only the seller at index 3 is marked
        // inactive.
        writer.add({seller.code, seller.name, commissions.at(i % commissions.size()),
                    QStringLiteral("(11) 3%1-00%2").arg(100 + i).arg(i % 10), QStringLiteral("(11) 99876-54%1").arg(i % 10, 2, 10, QChar(u'0')),
                    i == 3 ? QStringLiteral("T") : QStringLiteral("F"), nullable(stamp)});
    }
    writer.flush();
}

void users(store::Connection& db, const Plan& plan) {
    static const QStringList names{QStringLiteral("Administrador"), QStringLiteral("Maria D'Ávila"),
                                   QStringLiteral("João \"Caixa\" Gonçalves"), QStringLiteral("Usuários Açaí"),
                                   QStringLiteral("C:\\Loja\\Gerente"), QStringLiteral("Conceição Aparecida Magalhães")};
    RowWriter writer(db, QStringLiteral("Splash"),
                     {QStringLiteral("Nome"), QStringLiteral("Senha"), QStringLiteral("Administrador"),
                      QStringLiteral("VendedorCRM"), QStringLiteral("Sincronizacao")});
    for (int i = 0; i < plan.scale.users; ++i) {
        // Users beyond the six fixed names get a generated name numbered from index + 1.
        const QString name = i < names.size() ? names.at(i) : QStringLiteral("Usuário %1").arg(i + 1);
        // Odd users are tied to a seller code, wrapping over plan.scale.sellers: with 5 sellers,
        // user 7 is tied to seller 2.
        const QVariant seller = i % 2 == 1 ? QVariant(sellerAt(plan, i % plan.scale.sellers).code) : QVariant();
        // Users at i % 3 == 2 have no stamp. The others are stamped 2(i + 1) hours back.
        const QDateTime stamp = i % 3 == 2 ? QDateTime() : plan.now.addSecs(-7200 * (i + 1));
        // The password is index + 1 written three times (user 0 gets 111), except for user 2,
        // whose password holds a quote and a backslash. Only user 0 is an administrator.
        writer.add({name, i == 2 ? QStringLiteral("s'enha\\1") : QStringLiteral("%1%1%1").arg(i + 1),
                    i == 0 ? QStringLiteral("T") : QStringLiteral("F"), seller, nullable(stamp)});
    }
    writer.flush();
}

// A cashier, a seller's employee tied by its code, and a manager whose
// telephone is too long to be a seller code; one operator each.
void pointOfSaleStaff(store::Connection& db, const Plan& plan) {
    RowWriter employees(db, QStringLiteral("ECF_Funcionario"),
                        {QStringLiteral("ID"), QStringLiteral("NOME"), QStringLiteral("TELEFONE"), QStringLiteral("CELULAR"),
                         QStringLiteral("COMISSAO_VISTA"), QStringLiteral("NIVEL_AUTORIZACAO")});
    const Seller seller = sellerAt(plan, 0);
    employees.add({1, QStringLiteral("Caixa Principal"), QVariant(), QVariant(), 0.0, QStringLiteral("O")});
    // Seller 0's code is stored as this employee's TELEFONE, and the seller's name gets a suffix.
    employees.add({2, QString(seller.name + QStringLiteral("(ven)")), seller.code, QStringLiteral("11998765"), 3.0, QStringLiteral("O")});
    employees.add({3, QStringLiteral("Gerente D'Loja"), QStringLiteral("98765"), QVariant(), 1.0, QStringLiteral("G")});
    employees.flush();
    RowWriter operators(db, QStringLiteral("ECF_Operador"),
                        {QStringLiteral("ID"), QStringLiteral("ID_ECF_FUNCIONARIO"), QStringLiteral("LOGIN"), QStringLiteral("SENHA")});
    // Each operator's ID_ECF_FUNCIONARIO is the employee with the same ID.
    operators.add({1, 1, QStringLiteral("caixa"), QStringLiteral("123")});
    operators.add({2, 2, QString(seller.name + QStringLiteral("(vendedor)")), QStringLiteral("~~~~")});
    operators.add({3, 3, QStringLiteral("gerente"), QStringLiteral("g'3")});
    operators.flush();
    RowWriter moves(db, QStringLiteral("ECF_Movimento"),
                    {QStringLiteral("ID"), QStringLiteral("ID_ECF_IMPRESSORA"), QStringLiteral("ID_ECF_OPERADOR"),
                     QStringLiteral("DATA_ABERTURA"), QStringLiteral("HORA_ABERTURA"), QStringLiteral("STATUS_MOVIMENTO")});
    // Both movements are dated 08:00 three days before plan.now's date. The second is on printer 2
    // with operator 3, and its HORA_ABERTURA text reads 08:05.
    const QDateTime opened(plan.now.date().addDays(-3), QTime(8, 0));
    moves.add({1, 1, 1, opened, QStringLiteral("08:00:00"), QStringLiteral("A")});
    moves.add({2, 2, 3, opened, QStringLiteral("08:05:00"), QStringLiteral("A")});
    moves.flush();
}

// Two counter users with IDs 1 and 3, both tied to collaborator 2. The gerente login and its
// password g'3 repeat point of sale operator 3's.
void counterUsers(store::Connection& db, const Plan& plan) {
    RowWriter writer(db, QStringLiteral("Usuario"),
                     {QStringLiteral("ID"), QStringLiteral("ID_PAPEL"), QStringLiteral("ID_COLABORADOR"), QStringLiteral("LOGIN"),
                      QStringLiteral("SENHA"), QStringLiteral("DATA_CADASTRO"), QStringLiteral("NIVEL_AUTORIZACAO_ECF")});
    writer.add({1, 1, 2, QStringLiteral("balcao"), QStringLiteral("123"), plan.now.addDays(-200), QStringLiteral("O")});
    writer.add({3, 1, 2, QStringLiteral("gerente"), QStringLiteral("g'3"), plan.now.addDays(-100), QStringLiteral("G")});
    writer.flush();
}

}  // namespace

// Gives other fills the same code that sellerAt assigns, so their rows can point at seller rows by
// index.
QString sellerCode(const Plan& plan, int index) { return sellerAt(plan, index).code; }

// Each commit is separate, so a throw in a later database leaves the earlier databases' rows
// committed.
void staff(const Target& target, const Plan& plan) {
    store::Transaction backOffice(target.backOffice);
    sellers(target.backOffice, plan);
    users(target.backOffice, plan);
    backOffice.commit();
    store::Transaction pointOfSale(target.pointOfSale);
    pointOfSaleStaff(target.pointOfSale, plan);
    pointOfSale.commit();
    store::Transaction counter(target.counter);
    counterUsers(target.counter, plan);
    counter.commit();
}

}  // namespace zelvar::demo::fill
