#include "store/paradox/sqlite_module.h"

#include <sqlite3.h>

#include <QSqlDriver>
#include <QStringList>
#include <QTime>
#include <exception>
#include <memory>

#include "store/connection.h"
#include "store/dates.h"
#include "store/error.h"
#include "store/paradox/table.h"
#include "store/sql_helpers.h"

namespace zelvar::store::paradox {
namespace {

struct ParadoxVtab : sqlite3_vtab {
    ParadoxVtab() : sqlite3_vtab{} {}
    std::unique_ptr<Table> table;
    QList<Field> declared;  // the fields the columns were made of
};

// A cursor lives for one run of a statement. It reads the file at its first
// scan and keeps the records for the scans after it (the inner table of a
// join is scanned once per outer row): one run sees one state of the table,
// and the file is read once per run, not once per outer row.
struct ParadoxCursor : sqlite3_vtab_cursor {
    ParadoxCursor() : sqlite3_vtab_cursor{} {}
    QList<Record> records;
    bool read = false;
    qsizetype row = 0;
};

ParadoxVtab* vtabOf(sqlite3_vtab* base) {
    return static_cast<ParadoxVtab*>(base);
}

ParadoxCursor* cursorOf(sqlite3_vtab_cursor* base) {
    return static_cast<ParadoxCursor*>(base);
}

char* sqliteText(const QString& text) {
    return sqlite3_mprintf("%s", text.toUtf8().constData());
}

void setError(sqlite3_vtab* vtab, const QString& message) {
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqliteText(message);
}

QString messageOf(const std::exception& error) {
    if (const auto* db = dynamic_cast<const DbError*>(&error))
        return db->message();
    return QString::fromUtf8(error.what());
}

// The module argument as written: a quoted literal ('..' or "..") loses its
// quotes and its doubled inner quotes.
QString unquoted(const char* argument) {
    QString text = QString::fromUtf8(argument).trimmed();
    if (text.size() >= 2 && (text.front() == u'\'' || text.front() == u'"') && text.back() == text.front()) {
        const QChar quote = text.front();
        text = text.mid(1, text.size() - 2);
        text.replace(QString(2, quote), QString(quote));
    }
    return text;
}

const char* sqlType(FieldType type) {
    switch (type) {
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoIncrement:
        case FieldType::Logical:
            return "INTEGER";
        case FieldType::Money:
        case FieldType::Number:
            return "REAL";
        case FieldType::Bcd:
            return "NUMERIC";
        case FieldType::Blob:
        case FieldType::Ole:
        case FieldType::Graphic:
        case FieldType::Bytes:
            return "BLOB";
        default:  // alpha, memos, dates and times
            return "TEXT";
    }
}

QString quotedName(const QString& name) {
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString declaration(const QList<Field>& fields) {
    QStringList columns;
    for (const Field& field : fields)
        columns << quotedName(field.name) + u' ' + QString::fromLatin1(sqlType(field.type));
    return QStringLiteral("CREATE TABLE x(%1)").arg(columns.join(QStringLiteral(", ")));
}

int connectTable(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** result, char** error) {
    if (argc != 4) {
        *error = sqlite3_mprintf("a tabela Paradox pede um argumento: o caminho do arquivo .DB");
        return SQLITE_ERROR;
    }
    auto vtab = std::make_unique<ParadoxVtab>();
    try {
        vtab->table = std::make_unique<Table>(unquoted(argv[3]));
        vtab->declared = vtab->table->fields();
    } catch (const std::exception& e) {
        *error = sqliteText(messageOf(e));
        return SQLITE_ERROR;
    }
    const int rc = sqlite3_declare_vtab(db, declaration(vtab->declared).toUtf8().constData());
    if (rc != SQLITE_OK) {
        *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    *result = vtab.release();
    return SQLITE_OK;
}

int disconnectTable(sqlite3_vtab* base) {
    delete vtabOf(base);
    return SQLITE_OK;
}

// Every plan is a whole scan: SQLite applies the conditions itself.
int bestIndex(sqlite3_vtab* base, sqlite3_index_info* info) {
    const qint64 rows = qMax<qint64>(1, vtabOf(base)->table->header().recordCount);
    info->estimatedRows = rows;
    info->estimatedCost = static_cast<double>(rows);
    return SQLITE_OK;
}

int openCursor(sqlite3_vtab*, sqlite3_vtab_cursor** result) {
    *result = new ParadoxCursor;
    return SQLITE_OK;
}

int closeCursor(sqlite3_vtab_cursor* base) {
    delete cursorOf(base);
    return SQLITE_OK;
}

bool sameLayout(const QList<Field>& a, const QList<Field>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type)
            return false;
    return true;
}

int filter(sqlite3_vtab_cursor* base, int, const char*, int, sqlite3_value**) {
    ParadoxCursor* cursor = cursorOf(base);
    ParadoxVtab* vtab = vtabOf(base->pVtab);
    cursor->row = 0;
    if (cursor->read)
        return SQLITE_OK;
    try {
        QList<Record> records = vtab->table->readAll();
        if (!sameLayout(vtab->table->fields(), vtab->declared)) {
            setError(vtab, QStringLiteral("os campos da tabela %1 mudaram desde que foi aberta")
                               .arg(vtab->table->path()));
            return SQLITE_ERROR;
        }
        cursor->records = std::move(records);
        cursor->read = true;
    } catch (const std::exception& e) {
        setError(vtab, messageOf(e));
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* base) {
    ++cursorOf(base)->row;
    return SQLITE_OK;
}

int atEnd(sqlite3_vtab_cursor* base) {
    const ParadoxCursor* cursor = cursorOf(base);
    return cursor->row >= cursor->records.size() ? 1 : 0;
}

void resultText(sqlite3_context* context, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    sqlite3_result_text64(context, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                          SQLITE_TRANSIENT, SQLITE_UTF8);
}

// A BCD's exact digits as a number: an integer when it has no decimals and
// fits, else the nearest double.
void resultDecimal(sqlite3_context* context, const QString& digits) {
    bool whole = false;
    const qint64 integer = digits.toLongLong(&whole);
    if (whole)
        sqlite3_result_int64(context, integer);
    else
        sqlite3_result_double(context, digits.toDouble());
}

void resultValue(sqlite3_context* context, const Field& field, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return sqlite3_result_null(context);
    if (field.type == FieldType::Bcd)
        return resultDecimal(context, value.toString());
    switch (value.typeId()) {
        case QMetaType::Bool:
            return sqlite3_result_int(context, value.toBool() ? 1 : 0);
        case QMetaType::Int:
        case QMetaType::LongLong:
            return sqlite3_result_int64(context, value.toLongLong());
        case QMetaType::Double:
            return sqlite3_result_double(context, value.toDouble());
        case QMetaType::QDate:
            return resultText(context, dates::storageText(QDateTime(value.toDate(), QTime(0, 0))));
        case QMetaType::QDateTime:
            return resultText(context, dates::storageText(value.toDateTime()));
        case QMetaType::QTime:
            return resultText(context, value.toTime().toString(QStringLiteral("HH:mm:ss")));
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return sqlite3_result_blob64(context, bytes.constData(),
                                         static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
        }
        default:
            return resultText(context, value.toString());
    }
}

int column(sqlite3_vtab_cursor* base, sqlite3_context* context, int index) {
    const ParadoxCursor* cursor = cursorOf(base);
    const ParadoxVtab* vtab = vtabOf(base->pVtab);
    const Record& record = cursor->records.at(cursor->row);
    if (index < 0 || index >= record.size() || index >= vtab->declared.size()) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    resultValue(context, vtab->declared.at(index), record.at(index));
    return SQLITE_OK;
}

int rowId(sqlite3_vtab_cursor* base, sqlite3_int64* result) {
    *result = cursorOf(base)->row + 1;
    return SQLITE_OK;
}

// No xUpdate: SQLite refuses every write with "table NAME may not be
// modified".
const sqlite3_module& paradoxModule() {
    static const sqlite3_module module = [] {
        sqlite3_module m{};
        m.iVersion = 1;
        m.xCreate = connectTable;
        m.xConnect = connectTable;
        m.xBestIndex = bestIndex;
        m.xDisconnect = disconnectTable;
        m.xDestroy = disconnectTable;
        m.xOpen = openCursor;
        m.xClose = closeCursor;
        m.xFilter = filter;
        m.xNext = next;
        m.xEof = atEnd;
        m.xColumn = column;
        m.xRowid = rowId;
        return m;
    }();
    return module;
}

sqlite3* sqliteHandle(Connection& connection) {
    const QSqlDatabase db = connection.database();
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0 || !handle.data())
        throw connection.error(ErrorKind::Connection,
                               QStringLiteral("tabelas Paradox só podem ser lidas por uma conexão SQLite"));
    sqlite3* result = *static_cast<sqlite3* const*>(handle.constData());
    if (!result)
        throw connection.error(ErrorKind::Connection, QStringLiteral("a conexão SQLite não está aberta"));
    return result;
}

bool moduleKnown(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_module_list WHERE name = ?1", -1, &statement, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(statement);
        return false;
    }
    sqlite3_bind_text(statement, 1, kSqliteModuleName, -1, SQLITE_STATIC);
    const bool known = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return known;
}

}  // namespace

void registerSqliteModule(Connection& connection) {
    sqlite3* db = sqliteHandle(connection);
    if (moduleKnown(db))
        return;
    if (sqlite3_create_module_v2(db, kSqliteModuleName, &paradoxModule(), nullptr, nullptr) != SQLITE_OK)
        throw connection.error(ErrorKind::Connection,
                               QStringLiteral("o módulo de tabelas Paradox não pôde ser registrado: %1")
                                   .arg(QString::fromUtf8(sqlite3_errmsg(db))));
}

void createParadoxTable(Connection& connection, const QString& name, const QString& path) {
    registerSqliteModule(connection);
    const QString literal = u'\'' + QString(path).replace(u'\'', QStringLiteral("''")) + u'\'';
    // DDL takes no bound values: the name and the path go in quoted.
    runRaw(connection, QStringLiteral("CREATE VIRTUAL TABLE temp.%1 USING %2(%3)")
                           .arg(quotedName(name), QString::fromLatin1(kSqliteModuleName), literal));
}

}  // namespace zelvar::store::paradox
