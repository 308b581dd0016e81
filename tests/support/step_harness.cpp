/*
 * Helpers for tests of sync steps: inserting and reading rows through the store layer, and
 * widening a text column on whatever engine a connection uses. StepTest builds on them.
 * freshDatabases replaces the scratch databases with ones that carry the installation schema, and
 * runStep runs a step with a context made from the test's fields, collecting every note the step
 * reports into notes.
 */
#include "support/step_harness.h"

#include <QDir>
#include <stdexcept>

#include "store/odbc/odbc_dialect.h"
#include "store/paradox/create/table_writer.h"
#include "store/paradox/table.h"
#include "store/query.h"

namespace zelvar::test {

void insert(store::Connection& connection, const QString& table, const store::Assignments& values) {
    store::Table(connection, table).insert(values);
}

// Binds each named value, runs the query and reads every row into a list. The hash gives no order,
// but binding is by name, so order does not matter.
QList<store::Record> rows(store::Connection& connection, const QString& sql, const QVariantHash& values) {
    store::Query query(connection, sql);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        query.bind(it.key(), it.value());
    query.exec();
    QList<store::Record> result;
    while (query.next())
        result << query.record();
    return result;
}

QList<store::Record> rowsOf(store::Connection& connection, const QString& table, const QString& orderBy) {
    // table and orderBy are pasted into the SQL text as they are, so they must be valid for the
    // engine.
    return rows(connection, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, orderBy));
}

namespace {

// A folder of tables takes no ALTER TABLE: the table, still empty, is
// written anew with the field wider.
void widenParadoxField(store::Connection& connection, const QString& table, const QString& column,
                       int width) {
    const QString path =
        QDir(connection.param(QStringLiteral("PATH"))).filePath(table + QStringLiteral(".DB"));
    const store::paradox::TableHeader header = store::paradox::Table(path).header();
    // The table is rewritten with no records ({}), so only an empty table can be widened.
    if (header.recordCount != 0)
        throw std::logic_error("widen " + table.toStdString() + " before it has rows");
    QList<store::paradox::create::FieldSpec> fields;
    for (const store::paradox::Field& field : header.fields) {
        // Only the field whose name matches column, ignoring case, gets the new width. Every other
        // field keeps its size and decimals.
        const bool widened = field.name.compare(column, Qt::CaseInsensitive) == 0;
        fields.append({field.name, field.type, widened ? width : field.size, field.decimals});
    }
    store::paradox::create::WriteOptions options;
    options.version = header.version;
    options.codePage = header.codePage;
    // The header gives the block size in bytes and the option takes kilobytes: 2048 bytes gives 2.
    options.blockSizeKb = header.blockSize / 1024;
    // An unkeyed table is written with 0 key fields, whatever keyFields holds.
    options.keyFields = header.keyed ? header.keyFields : 0;
    options.sortOrderId = header.sortOrder;
    // The connection closes before its file is rewritten and forgets its catalogue afterwards, so
    // its next use reads the new header.
    connection.close();
    store::paradox::create::writeTable(path, fields, {}, options);
    connection.forgetCatalogue();
}

}  // namespace

void widenTextColumn(store::Connection& connection, const QString& table, const QString& column, int width) {
    QString driver;
    {
        const store::ConnectionUse use(connection);
        // The dialect name is read under a short ConnectionUse that ends before the Paradox
        // branch, which closes the connection itself.
        driver = connection.dialect().name();
    }
    if (driver == u"STANDARD")
        return widenParadoxField(connection, table, column, width);
    const store::ConnectionUse use(connection);
    QString statement;
    // Among ODBC dialects, MariaDB takes MySQL's MODIFY syntax and any other server takes ALTER
    // COLUMN.
    const auto* odbc = dynamic_cast<const store::OdbcDialect*>(&connection.dialect());
    if (driver == u"MYSQL" || (odbc && odbc->server() == store::OdbcDialect::Server::MariaDb))
        statement = QStringLiteral("ALTER TABLE %1 MODIFY %2 VARCHAR(%3)");
    else if (odbc)
        statement = QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 VARCHAR(%3)");
    else if (driver == u"INTERBASE")
        statement = QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE VARCHAR(%3)");
    else
        return;  // SQLite keeps any text whole
    // Example: table T, column NAME and width 60 on MYSQL give ALTER TABLE T MODIFY NAME
    // VARCHAR(60).
    store::Query::execute(connection, statement.arg(table, column).arg(width));
    // Forgetting the catalogue makes the layer read the new column width on its next use.
    connection.forgetCatalogue();
}

void StepTest::freshDatabases() {
    // The old databases go first, because on MariaDB the new set uses the same database names and
    // drops them and creates them again.
    scratch_.reset();
    scratch_.emplace(GetParam(), ScratchDatabases::Schema::Installation);
}

void StepTest::runStep(sync::Step& step, store::Databases& databases) {
    sync::StepContext context{
        databases,    NFECF, ManterOS, clock, [this](const QString& text) { notes << text; },
        std::nullopt, {},    {}};
    step.run(context);
}

}  // namespace zelvar::test
