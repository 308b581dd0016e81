/*
 * Checks the back office's users and active sellers against the logins that the point of sale and
 * the counter hold. Each name, with any suffix, is cut to the target table's LOGIN width before
 * the lookup, matching the login as it was written. The counter check runs only while the counter
 * is active.
 */
#include "audit/staff_audit.h"

#include <QSet>

#include "export/staff_rows.h"
#include "store/positional_statement.h"
#include "store/table.h"

namespace zelvar::audit {

namespace {

QStringList textsOf(store::Connection& connection, const QString& sql) {
    store::PositionalStatement rows(connection, sql);
    rows.exec();
    QStringList texts;
    while (rows.next()) {
        // Null values are skipped, so a null name is never reported.
        if (!rows.value(0).isNull())
            texts << rows.value(0).toString();
    }
    return texts;
}

QSet<QString> counterLogins(store::Connection& counter) {
    const QStringList logins = textsOf(counter, QStringLiteral("SELECT LOGIN FROM Usuario"));
    // Duplicate logins collapse into one entry of the set.
    return {logins.begin(), logins.end()};
}

// The point of sale's operator logins, as the users and sellers steps read them.
QSet<QString> operatorLoginsOf(store::Connection& pointOfSale) {
    const QHash<QString, QDateTime> logins = exporting::operatorLogins(pointOfSale);
    // Only the logins are kept; the dates that come with them are not needed here.
    return {logins.keyBegin(), logins.keyEnd()};
}

// Adds a finding for every name whose login, cut to the table's LOGIN, the
// logins lack.
void findMissing(const QStringList& names, const QString& suffix, const store::Table& table,
                 const QSet<QString>& logins, const QString& kind, AreaFindings& findings) {
    for (const QString& name : names) {
        // Cutting before the lookup lets a name longer than LOGIN match its truncated login. For
        // example, with a 10-character LOGIN, "Maria Aparecida" is looked up as "Maria Apar".
        if (!logins.contains(table.fit(QStringLiteral("LOGIN"), QString(name + suffix)).toString()))
            findings.add(kind, name);
    }
}

}  // namespace

void auditUsers(store::Databases& db, AreaFindings& findings) {
    const QStringList users = textsOf(db.confeccao, QStringLiteral("SELECT Nome FROM Splash ORDER BY Nome"));
    const store::Table operators(db.paf, QStringLiteral("ECF_Operador"));
    findMissing(users, {}, operators, operatorLoginsOf(db.paf), QStringLiteral("usuário sem operador no PAF"),
                findings);
    // With the counter inactive, only the point-of-sale check runs.
    if (!db.BalcaoAtivo)
        return;
    const store::Table counterUsers(db.balcao, QStringLiteral("Usuario"));
    findMissing(users, {}, counterUsers, counterLogins(db.balcao),
                QStringLiteral("usuário ausente no balcão"), findings);
}

void auditSellers(store::Databases& db, AreaFindings& findings) {
    const QStringList sellers = textsOf(
        db.confeccao, QStringLiteral("SELECT Nome FROM Cad_Vendedor WHERE Inativo = 'F' ORDER BY Vendedor"));
    const store::Table operators(db.paf, QStringLiteral("ECF_Operador"));
    // The suffix is appended before the cut, so with a narrow LOGIN the login compared may hold
    // only part of "(vendedor)".
    findMissing(sellers, QStringLiteral("(vendedor)"), operators, operatorLoginsOf(db.paf),
                QStringLiteral("vendedor sem operador no PAF"), findings);
}

}  // namespace zelvar::audit
