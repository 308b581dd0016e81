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
        throw store::DbError(store::ErrorKind::Data, QStringLiteral("esquema não encontrado: %1").arg(file.fileName()));
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (!line.trimmed().startsWith(QStringLiteral("--")))
            lines << line;
    }
    return lines.join(u'\n');
}

bool isMysql(store::Connection& connection) { return connection.dialect().name() == u"MYSQL"; }

// The portable text with the engine's markers filled in.
QString forEngine(QString text, bool mysql) {
    text.replace(QStringLiteral("{{AUTO_KEY}}"), mysql ? QStringLiteral("INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY")
                                                       : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"));
    text.replace(QStringLiteral("{{TABLE_OPTIONS}}"),
                 mysql ? QStringLiteral("ENGINE=InnoDB DEFAULT CHARSET=utf8mb4") : QString());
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
    for (const QString& statement : statements(forEngine(schemaText(kind), isMysql(connection))))
        store::Query::execute(connection, statement);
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
