#include "store/paradox/sqlite_module.h"

#include <sqlite3.h>

#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>

#include "store/connection.h"
#include "store/error.h"
#include "store/paradox/code_pages.h"
#include "store/paradox/folder_writes.h"
#include "store/paradox/read_plan.h"
#include "store/paradox/row_selection.h"
#include "store/paradox/snapshot.h"
#include "store/paradox/table.h"
#include "store/paradox/working_table.h"
#include "store/sql_helpers.h"

namespace zelvar::store::paradox {
namespace {

struct ParadoxVtab;

// What one SQLite session writes: nothing until writes are allowed; then
// the tables its transaction changes, committed together.
struct SessionWrites {
    std::unique_ptr<FolderWrites> writes;  // null: the session only reads
    QList<ParadoxVtab*> writing;
};

struct ParadoxVtab : sqlite3_vtab {
    ParadoxVtab() : sqlite3_vtab{} {}
    QString name;
    QString path;
    QList<Field> declared;  // the fields the columns were made of
    int keyFields = 0;
    std::optional<TextEncoder> encoder;  // the table's code page; none when no converter knows it
    qint64 recordCount = 0;              // when the table was declared: the planner's estimate
    SessionWrites* session = nullptr;

    // From the transaction's first write of the table to its end: the table
    // as the transaction sees it, and its savepoints' states.
    std::shared_ptr<WorkingTable> working;
    QList<std::pair<int, WorkingTable>> savepoints;

    // The table as it is now (see currentSnapshot).
    std::shared_ptr<TableSnapshot> current() const { return currentSnapshot(path, declared); }
    // What a run of a statement reads.
    std::shared_ptr<RowSource> source() const {
        if (working)
            return working;
        return current();
    }
};

// A cursor lives for one run of a statement: its first filter takes the
// table's current snapshot, which every filter after it (the inner table of
// a join is filtered once per outer row) uses, so that one run sees one state
// of the table.
struct ParadoxCursor : sqlite3_vtab_cursor {
    ParadoxCursor() : sqlite3_vtab_cursor{} {}
    std::shared_ptr<RowSource> snapshot;
    RowSelection selection;
    qsizetype position = 0;
    SqlValue value;  // the last column's value, its buffer kept for the next

    qsizetype row() const { return selection.listed ? selection.rows.at(position) : position; }
    void read(RowSelection rows) {
        selection = std::move(rows);
        position = selection.from;
        skipAbsent();
    }
    void advance() {
        ++position;
        skipAbsent();
    }
    // A row the transaction deleted is not read (listed rows are all there).
    void skipAbsent() {
        if (!selection.listed)
            while (position < selection.to && !snapshot->present(position))
                ++position;
    }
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

QString quotedName(const QString& name) {
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString declaration(const QList<Field>& fields) {
    QStringList columns;
    for (const Field& field : fields)
        columns << quotedName(field.name) + u' ' + declaredType(field);
    return QStringLiteral("CREATE TABLE x(%1)").arg(columns.join(QStringLiteral(", ")));
}

int connectTable(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** result,
                 char** error) {
    if (argc != 4) {
        *error = sqlite3_mprintf("a tabela Paradox pede um argumento: o caminho do arquivo .DB");
        return SQLITE_ERROR;
    }
    auto vtab = std::make_unique<ParadoxVtab>();
    vtab->session = static_cast<SessionWrites*>(aux);
    try {
        const Table table(unquoted(argv[3]));
        vtab->name = QString::fromUtf8(argv[2]);
        vtab->path = table.path();
        vtab->declared = table.fields();
        vtab->keyFields = table.header().keyed ? table.header().keyFields : 0;
        vtab->encoder = TextEncoder::forCodePage(table.header().codePage);
        vtab->recordCount = table.header().recordCount;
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

int bestIndex(sqlite3_vtab* base, sqlite3_index_info* info) {
    const ParadoxVtab* vtab = vtabOf(base);
    choosePlan(vtab->declared, vtab->keyFields, qMax<qint64>(1, vtab->recordCount), info);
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

int filter(sqlite3_vtab_cursor* base, int idxNum, const char* idxStr, int argc, sqlite3_value** argv) {
    ParadoxCursor* cursor = cursorOf(base);
    ParadoxVtab* vtab = vtabOf(base->pVtab);
    try {
        if (!cursor->snapshot)
            cursor->snapshot = vtab->source();
        const ReadPlan plan = ReadPlan::from(idxNum, idxStr);
        RowSource& table = *cursor->snapshot;
        if (plan.kind == ReadPlan::Kind::Lookup && argc == 1)
            cursor->read(lookupRows(table, plan, vtab->declared, argv[0]));
        else if (plan.kind == ReadPlan::Kind::Ordered)
            cursor->read(orderedRows(table, plan, vtab->declared, argc, argv));
        else
            cursor->read(allRows(table));
    } catch (const std::exception& e) {
        setError(vtab, messageOf(e));
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* base) {
    cursorOf(base)->advance();
    return SQLITE_OK;
}

int atEnd(sqlite3_vtab_cursor* base) {
    const ParadoxCursor* cursor = cursorOf(base);
    return cursor->position >= cursor->selection.to ? 1 : 0;
}

void resultValue(sqlite3_context* context, const SqlValue& value) {
    switch (value.kind) {
        case SqlValue::Kind::Null:
            return sqlite3_result_null(context);
        case SqlValue::Kind::Integer:
            return sqlite3_result_int64(context, value.integer);
        case SqlValue::Kind::Real:
            return sqlite3_result_double(context, value.real);
        case SqlValue::Kind::Text:
            return sqlite3_result_text64(context, value.bytes.constData(),
                                         static_cast<sqlite3_uint64>(value.bytes.size()), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
        case SqlValue::Kind::Blob:
            return sqlite3_result_blob64(context, value.bytes.constData(),
                                         static_cast<sqlite3_uint64>(value.bytes.size()), SQLITE_TRANSIENT);
    }
}

int column(sqlite3_vtab_cursor* base, sqlite3_context* context, int index) {
    ParadoxCursor* cursor = cursorOf(base);
    if (index < 0 || index >= vtabOf(base->pVtab)->declared.size()) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    try {
        cursor->snapshot->value(cursor->row(), index, cursor->value);
        resultValue(context, cursor->value);
    } catch (const std::exception& e) {
        setError(base->pVtab, messageOf(e));
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int rowId(sqlite3_vtab_cursor* base, sqlite3_int64* result) {
    *result = cursorOf(base)->row() + 1;
    return SQLITE_OK;
}

// A value as the field's column keeps it: numbers in a numeric column and
// texts in a text one are converted as SQLite converts by a column's type.
SqlValue columnValue(const Field& field, sqlite3_value* value) {
    int type = sqlite3_value_type(value);
    const Comparison comparison = comparisonOf(field.type);
    if (comparison == Comparison::Numeric && type == SQLITE_TEXT)
        type = sqlite3_value_numeric_type(value);
    switch (type) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            if (comparison == Comparison::Text)
                break;
            return {SqlValue::Kind::Integer, sqlite3_value_int64(value), 0, {}};
        case SQLITE_FLOAT:
            if (comparison == Comparison::Text)
                break;
            return {SqlValue::Kind::Real, 0, sqlite3_value_double(value), {}};
        case SQLITE_BLOB:
            return {
                SqlValue::Kind::Blob, 0, 0,
                QByteArray(static_cast<const char*>(sqlite3_value_blob(value)), sqlite3_value_bytes(value))};
        default:
            break;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return {SqlValue::Kind::Text, 0, 0, QByteArray(text, sqlite3_value_bytes(value))};
}

// A character the table's code page lacks (an emoji in a description) is
// stored as "?", as an engine with a single-byte character set stores it:
// refusing it would keep a sale out of the back office for good.
void substituteMissingCharacters(const ParadoxVtab& vtab, const Field& field, SqlValue& value) {
    if (!vtab.encoder || value.kind != SqlValue::Kind::Text ||
        (field.type != FieldType::Alpha && field.type != FieldType::Memo))
        return;
    const QString text = QString::fromUtf8(value.bytes);
    const QString stored = vtab.encoder->withSubstitutes(text);
    if (stored != text)
        value.bytes = stored.toUtf8();
}

QList<SqlValue> rowValues(const ParadoxVtab& vtab, sqlite3_value** columns) {
    QList<SqlValue> values;
    values.reserve(vtab.declared.size());
    for (int i = 0; i < vtab.declared.size(); ++i) {
        values.append(columnValue(vtab.declared.at(i), columns[i]));
        substituteMissingCharacters(vtab, vtab.declared.at(i), values.last());
    }
    return values;
}

// From the transaction's first write to the table: its working state.
void beginWriting(ParadoxVtab& vtab) {
    if (vtab.working)
        return;
    vtab.working = std::make_shared<WorkingTable>(vtab.current(), vtab.keyFields);
    vtab.session->writing.append(&vtab);
}

void endWriting(ParadoxVtab& vtab) {
    vtab.working.reset();
    vtab.savepoints.clear();
    vtab.session->writing.removeAll(&vtab);
    if (vtab.session->writing.isEmpty() && vtab.session->writes)
        vtab.session->writes->reset();
}

// Row numbers go to SQL as rowids from 1.
int update(sqlite3_vtab* base, int argc, sqlite3_value** argv, sqlite3_int64* newRowId) {
    ParadoxVtab* vtab = vtabOf(base);
    if (!vtab->session->writes) {
        setError(base, writeRefusal(vtab->name));
        return SQLITE_ERROR;
    }
    try {
        beginWriting(*vtab);
        WorkingTable& table = *vtab->working;
        if (argc == 1) {
            table.remove(sqlite3_value_int64(argv[0]) - 1);
        } else if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
                throw DbError(ErrorKind::Statement,
                              QStringLiteral("a tabela %1 não aceita um rowid escolhido").arg(vtab->name));
            *newRowId = table.insert(rowValues(*vtab, argv + 2)) + 1;
        } else {
            if (sqlite3_value_int64(argv[0]) != sqlite3_value_int64(argv[1]))
                throw DbError(ErrorKind::Statement,
                              QStringLiteral("o rowid de uma linha da tabela %1 não muda").arg(vtab->name));
            table.update(sqlite3_value_int64(argv[0]) - 1, rowValues(*vtab, argv + 2));
        }
    } catch (const std::exception& e) {
        setError(base, messageOf(e));
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int begin(sqlite3_vtab* base) {
    ParadoxVtab* vtab = vtabOf(base);
    if (!vtab->session->writes)
        return SQLITE_OK;  // a write that changes no row runs; one that does is refused
    try {
        beginWriting(*vtab);
    } catch (const std::exception& e) {
        setError(base, messageOf(e));
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

// Every table the transaction wrote goes into its files at the first sync:
// a failure there rolls the whole transaction back, while one at commit
// would not be heard.
int sync(sqlite3_vtab* base) {
    ParadoxVtab* vtab = vtabOf(base);
    SessionWrites& session = *vtab->session;
    if (!session.writes || !vtab->working)
        return SQLITE_OK;
    try {
        QList<std::pair<QString, const WorkingTable*>> tables;
        for (const ParadoxVtab* writing : std::as_const(session.writing))
            tables.append({writing->path, writing->working.get()});
        session.writes->commit(tables);
    } catch (const std::exception& e) {
        setError(base, messageOf(e));
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int finish(sqlite3_vtab* base) {
    ParadoxVtab* vtab = vtabOf(base);
    if (vtab->working)
        endWriting(*vtab);
    return SQLITE_OK;
}

int savepoint(sqlite3_vtab* base, int id) {
    ParadoxVtab* vtab = vtabOf(base);
    if (vtab->working)
        vtab->savepoints.append({id, *vtab->working});
    return SQLITE_OK;
}

// Savepoints id and later are forgotten; rolling back to id also brings the
// table back to its state at id.
int endSavepoints(sqlite3_vtab* base, int id, bool rollBack) {
    ParadoxVtab* vtab = vtabOf(base);
    while (!vtab->savepoints.isEmpty() && vtab->savepoints.last().first >= id) {
        auto [savedId, state] = vtab->savepoints.takeLast();
        if (rollBack && savedId == id && vtab->working)
            *vtab->working = std::move(state);
    }
    if (rollBack && vtab->working)
        vtab->savepoints.append({id, *vtab->working});  // ROLLBACK TO keeps the savepoint
    return SQLITE_OK;
}

int release(sqlite3_vtab* base, int id) {
    return endSavepoints(base, id, false);
}

int rollbackTo(sqlite3_vtab* base, int id) {
    return endSavepoints(base, id, true);
}

const sqlite3_module& paradoxModule() {
    static const sqlite3_module module = [] {
        sqlite3_module m{};
        m.iVersion = 2;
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
        m.xUpdate = update;
        m.xBegin = begin;
        m.xSync = sync;
        m.xCommit = finish;
        m.xRollback = finish;
        m.xSavepoint = savepoint;
        m.xRelease = release;
        m.xRollbackTo = rollbackTo;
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

QString writeRefusal(const QString& table) {
    return QStringLiteral("a tabela %1 é uma tabela Paradox que esta conexão só lê: nela não se grava")
        .arg(table);
}

namespace {

// Each session's writes, found by its handle (SQLite gives a module's data
// only to the module's own callbacks).
QMutex sessionsGuard;
QHash<sqlite3*, SessionWrites*> sessions;

void forgetSession(void* data) {
    auto* session = static_cast<SessionWrites*>(data);
    const QMutexLocker lock(&sessionsGuard);
    for (auto it = sessions.begin(); it != sessions.end();)
        it = it.value() == session ? sessions.erase(it) : std::next(it);
    delete session;
}

}  // namespace

void registerSqliteModule(Connection& connection) {
    sqlite3* db = sqliteHandle(connection);
    if (moduleKnown(db))
        return;
    auto session = std::make_unique<SessionWrites>();
    SessionWrites* data = session.get();
    if (sqlite3_create_module_v2(db, kSqliteModuleName, &paradoxModule(), session.release(), forgetSession) !=
        SQLITE_OK)
        throw connection.error(ErrorKind::Connection,
                               QStringLiteral("o módulo de tabelas Paradox não pôde ser registrado: %1")
                                   .arg(QString::fromUtf8(sqlite3_errmsg(db))));
    const QMutexLocker lock(&sessionsGuard);
    sessions.insert(db, data);
}

void allowWrites(Connection& connection, TablePlanner planner) {
    registerSqliteModule(connection);
    sqlite3* db = sqliteHandle(connection);
    const QMutexLocker lock(&sessionsGuard);
    SessionWrites* session = sessions.value(db);
    if (!session || !session->writing.isEmpty())
        throw connection.error(
            ErrorKind::Connection,
            QStringLiteral("as tabelas Paradox não podem passar a ser gravadas no meio de uma "
                           "transação"));
    session->writes = std::make_unique<FolderWrites>(std::move(planner));
}

void createParadoxTable(Connection& connection, const QString& name, const QString& path) {
    registerSqliteModule(connection);
    const QString literal = u'\'' + QString(path).replace(u'\'', QStringLiteral("''")) + u'\'';
    // DDL takes no bound values: the name and the path go in quoted.
    runRaw(connection, QStringLiteral("CREATE VIRTUAL TABLE temp.%1 USING %2(%3)")
                           .arg(quotedName(name), QString::fromLatin1(kSqliteModuleName), literal));
}

}  // namespace zelvar::store::paradox
