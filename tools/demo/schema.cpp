#include "demo/schema.h"

#include <QFile>
#include <QRegularExpression>

#include "store/error.h"
#include "store/query.h"

namespace zelvar::demo {

namespace {

QString resourcePath(DatabaseKind kind) {
    switch (kind) {
        case DatabaseKind::BackOffice:
            return QStringLiteral(":/zelvar/schema/confeccao.sql");
        case DatabaseKind::PointOfSale:
            return QStringLiteral(":/zelvar/schema/paf.sql");
        case DatabaseKind::Counter:
            return QStringLiteral(":/zelvar/schema/balcao.sql");
    }
    return {};
}

// The DDL text as kept in the library's resources, comments removed.
QString schemaText(DatabaseKind kind) {
    QFile file(resourcePath(kind));
    if (!file.open(QIODevice::ReadOnly))
        throw store::DbError(store::ErrorKind::Data,
                             QStringLiteral("esquema não encontrado: %1").arg(file.fileName()));
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (!line.trimmed().startsWith(QStringLiteral("--")))
            lines << line;
    }
    return lines.join(u'\n');
}

// The portable text with the engine's markers and type names filled in: the
// text is written with MySQL's names for a double and a date with its time.
QString forEngine(QString text, const store::Dialect& dialect) {
    text.replace(QStringLiteral("{{AUTO_KEY}}"), dialect.autoNumberedKey());
    text.replace(QStringLiteral("{{TABLE_OPTIONS}}"), dialect.tableOptions());
    text.replace(QRegularExpression(QStringLiteral("\\bDATETIME\\b")), dialect.dateTimeType());
    text.replace(QRegularExpression(QStringLiteral("\\bDOUBLE\\b")), dialect.doubleType());
    return text;
}

QStringList statements(const QString& text) {
    static const QRegularExpression end(QStringLiteral(";\\s*\\n|;\\s*$"));
    QStringList list;
    for (const QString& piece : text.split(end)) {
        if (!piece.trimmed().isEmpty())
            list << piece.trimmed();
    }
    return list;
}

}  // namespace

void createSchema(store::Connection& connection, DatabaseKind kind) {
    store::ConnectionUse use(connection);
    for (const QString& statement : statements(forEngine(schemaText(kind), connection.dialect())))
        store::Query(connection, statement).exec();  // no count of rows: Firebird has none for DDL
    connection.forgetCatalogue();
}

QStringList schemaTables(DatabaseKind kind) {
    static const QRegularExpression create(QStringLiteral("CREATE TABLE\\s+(\\w+)"));
    QStringList names;
    auto matches = create.globalMatch(schemaText(kind));
    while (matches.hasNext())
        names << matches.next().captured(1);
    return names;
}

}  // namespace zelvar::demo
