#include "store/paradox/sqlite_module.h"

#include <sqlite3.h>

#include <QSqlDriver>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>

#include "store/connection.h"
#include "store/error.h"
#include "store/paradox/read_plan.h"
#include "store/paradox/snapshot.h"
#include "store/paradox/table.h"
#include "store/sql_helpers.h"

namespace zelvar::store::paradox {
namespace {

struct ParadoxVtab : sqlite3_vtab {
    ParadoxVtab() : sqlite3_vtab{} {}
    QString name;
    QString path;
    QList<Field> declared;  // the fields the columns were made of
    int keyFields = 0;
    qint64 recordCount = 0;                   // when the table was declared: the planner's estimate
    std::shared_ptr<TableSnapshot> snapshot;  // the last state read, while the files keep it

    // The table as it is now: the last snapshot when the files did not
    // change since, else a new one.
    std::shared_ptr<TableSnapshot> current() {
        if (!snapshot || snapshot->signature() != signatureOf(path))
            snapshot = std::make_shared<TableSnapshot>(path, declared);
        return snapshot;
    }
};

// A cursor lives for one run of a statement: its first filter takes the
// table's current snapshot, which every filter after it (the inner table of
// a join is filtered once per outer row) uses, so that one run sees one state
// of the table.
struct ParadoxCursor : sqlite3_vtab_cursor {
    ParadoxCursor() : sqlite3_vtab_cursor{} {}
    std::shared_ptr<TableSnapshot> snapshot;
    bool listed = false;    // rows come from `rows`, not from the whole table in its order
    QList<qsizetype> rows;  // the rows a lookup found, or every row in an order
    qsizetype position = 0;
    qsizetype end = 0;
    SqlValue value;  // the last column's value, its buffer kept for the next

    qsizetype row() const { return listed ? rows.at(position) : position; }
    void readAll() {
        listed = false;
        rows.clear();
        position = 0;
        end = snapshot->rows();
    }
    void readListed(QList<qsizetype> list, qsizetype from, qsizetype to) {
        listed = true;
        rows = std::move(list);
        position = from;
        end = to;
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

int connectTable(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** result, char** error) {
    if (argc != 4) {
        *error = sqlite3_mprintf("a tabela Paradox pede um argumento: o caminho do arquivo .DB");
        return SQLITE_ERROR;
    }
    auto vtab = std::make_unique<ParadoxVtab>();
    try {
        const Table table(unquoted(argv[3]));
        vtab->name = QString::fromUtf8(argv[2]);
        vtab->path = table.path();
        vtab->declared = table.fields();
        vtab->keyFields = table.header().keyed ? table.header().keyFields : 0;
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

// A value SQL compares with a column of the comparison's kind, as the
// column holds such values; nothing when SQL would first convert one of them
// (the rows must then be looked for in the whole table).
std::optional<SqlValue> comparableArgument(Comparison comparison, sqlite3_value* argument) {
    const int type = sqlite3_value_type(argument);
    if (comparison == Comparison::Numeric && type == SQLITE_INTEGER)
        return SqlValue{SqlValue::Kind::Integer, sqlite3_value_int64(argument), 0, {}};
    if (comparison == Comparison::Numeric && type == SQLITE_FLOAT)
        return SqlValue{SqlValue::Kind::Real, 0, sqlite3_value_double(argument), {}};
    if (comparison == Comparison::Text && type == SQLITE_TEXT)
        return SqlValue{SqlValue::Kind::Text, 0, 0,
                        QByteArray(reinterpret_cast<const char*>(sqlite3_value_text(argument)),
                                   sqlite3_value_bytes(argument))};
    return std::nullopt;
}

void filterLookup(ParadoxCursor* cursor, const ReadPlan& plan, const QList<Field>& fields,
                  sqlite3_value* value) {
    const int column = plan.columns.front();
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return cursor->readListed({}, 0, 0);  // nothing equals NULL
    const std::optional<SqlValue> argument = comparableArgument(comparisonOf(fields.at(column).type), value);
    if (!argument)
        return cursor->readAll();
    QList<qsizetype> matches = cursor->snapshot->rowsWith(column, lookupKey(*argument));
    const qsizetype count = matches.size();
    cursor->readListed(std::move(matches), 0, count);
}

// The first position of order whose first field's value is not below the
// bound (after: not at or below it).
qsizetype boundPosition(ParadoxCursor* cursor, const QList<qsizetype>& order, int column,
                        const SqlValue& bound, bool after) {
    qsizetype low = 0;
    qsizetype high = order.size();
    SqlValue probe;
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        cursor->snapshot->value(order.at(middle), column, probe);
        const int byValue = compareSql(probe, bound);
        if (byValue < 0 || (after && byValue == 0))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// The rows in order; those outside the bounds of the first field left out
// when SQL compares its values with the bounds as they stand. NULLs sort
// first, so a lower bound leaves them out as SQL does.
// The bounds a run gives an ordered read of the first field: none that SQL
// would compare after a conversion; a NULL one, which no value meets.
struct Bounds {
    std::optional<SqlValue> low;
    std::optional<SqlValue> high;
    bool none() const {
        return (low && low->kind == SqlValue::Kind::Null) || (high && high->kind == SqlValue::Kind::Null);
    }
};

Bounds boundsOf(const ReadPlan& plan, Comparison comparison, int argc, sqlite3_value** argv) {
    int next = 0;
    const auto bound = [&]() -> std::optional<SqlValue> {
        if (next >= argc)
            return std::nullopt;
        sqlite3_value* value = argv[next++];
        if (sqlite3_value_type(value) == SQLITE_NULL)
            return SqlValue{};  // compared with NULL, nothing holds
        return comparableArgument(comparison, value);
    };
    Bounds bounds;
    if (plan.lowOp != 0)
        bounds.low = bound();
    if (plan.highOp != 0)
        bounds.high = bound();
    return bounds;
}

bool within(const SqlValue& value, const ReadPlan& plan, const Bounds& bounds) {
    if (value.kind == SqlValue::Kind::Null)
        return false;
    if (bounds.low) {
        const int byLow = compareSql(value, *bounds.low);
        if (byLow < 0 || (byLow == 0 && plan.lowOp == SQLITE_INDEX_CONSTRAINT_GT) ||
            (byLow > 0 && plan.lowOp == SQLITE_INDEX_CONSTRAINT_EQ))
            return false;
    }
    if (bounds.high) {
        const int byHigh = compareSql(value, *bounds.high);
        if (byHigh > 0 || (byHigh == 0 && plan.highOp == SQLITE_INDEX_CONSTRAINT_LT))
            return false;
    }
    return true;
}

// Whether most rows fall within the bounds, by a sample of rows spread over
// the table: then a read in file order (SQL checks the bounds itself) beats
// one in the order of the field, whose rows lie all over memory.
bool mostRowsWithin(ParadoxCursor* cursor, const ReadPlan& plan, const Bounds& bounds) {
    constexpr qsizetype kSample = 256;
    const qsizetype rows = cursor->snapshot->rows();
    if (rows < 4 * kSample)
        return false;
    qsizetype inside = 0;
    SqlValue probe;
    for (qsizetype i = 0; i < kSample; ++i) {
        cursor->snapshot->value(i * rows / kSample, plan.columns.front(), probe);
        inside += within(probe, plan, bounds) ? 1 : 0;
    }
    return inside * 2 > kSample;
}

void filterOrdered(ParadoxCursor* cursor, const ReadPlan& plan, const QList<Field>& fields, int argc,
                   sqlite3_value** argv) {
    const int column = plan.columns.front();
    const Bounds bounds = boundsOf(plan, comparisonOf(fields.at(column).type), argc, argv);
    if (bounds.none())
        return cursor->readListed({}, 0, 0);
    if (!plan.inOrder && mostRowsWithin(cursor, plan, bounds))
        return cursor->readAll();
    QList<qsizetype> order = cursor->snapshot->sortedBy(plan.columns);
    qsizetype from = 0;
    qsizetype to = order.size();
    if (bounds.low) {
        from = boundPosition(cursor, order, column, *bounds.low, plan.lowOp == SQLITE_INDEX_CONSTRAINT_GT);
        if (plan.lowOp == SQLITE_INDEX_CONSTRAINT_EQ)
            to = boundPosition(cursor, order, column, *bounds.low, true);
    }
    if (bounds.high)
        to = std::min(to, boundPosition(cursor, order, column, *bounds.high,
                                        plan.highOp == SQLITE_INDEX_CONSTRAINT_LE));
    cursor->readListed(std::move(order), from, std::max(from, to));
}

int filter(sqlite3_vtab_cursor* base, int idxNum, const char* idxStr, int argc, sqlite3_value** argv) {
    ParadoxCursor* cursor = cursorOf(base);
    ParadoxVtab* vtab = vtabOf(base->pVtab);
    try {
        if (!cursor->snapshot)
            cursor->snapshot = vtab->current();
        const ReadPlan plan = ReadPlan::from(idxNum, idxStr);
        if (plan.kind == ReadPlan::Kind::Lookup && argc == 1)
            filterLookup(cursor, plan, vtab->declared, argv[0]);
        else if (plan.kind == ReadPlan::Kind::Ordered)
            filterOrdered(cursor, plan, vtab->declared, argc, argv);
        else
            cursor->readAll();
    } catch (const std::exception& e) {
        setError(vtab, messageOf(e));
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* base) {
    ++cursorOf(base)->position;
    return SQLITE_OK;
}

int atEnd(sqlite3_vtab_cursor* base) {
    const ParadoxCursor* cursor = cursorOf(base);
    return cursor->position >= cursor->end ? 1 : 0;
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
    if (index < 0 || index >= cursor->snapshot->fields().size()) {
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

// Every write that would change a row is refused; a statement that changes
// none (an UPDATE whose WHERE holds for no row) runs.
int refuseWrite(sqlite3_vtab* base, int, sqlite3_value**, sqlite3_int64*) {
    setError(base, writeRefusal(vtabOf(base)->name));
    return SQLITE_READONLY;
}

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
        m.xUpdate = refuseWrite;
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
    return QStringLiteral(
               "a tabela %1 é uma tabela Paradox, que esta versão do programa só lê: gravar nela ainda "
               "não é possível")
        .arg(table);
}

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
