#include "store/bulk_load.h"

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <cerrno>
#include <charconv>
#include <memory>
#include <mutex>

#include "store/error.h"
#include "store/query.h"

namespace zelvar::store {

namespace {

constexpr qsizetype kBufferBytes = 1 << 20;

// The file's name goes into the statement's text: only a name that needs no
// escaping is used.
bool plainPath(const QString& path) {
    return !path.isEmpty() && !path.contains(u'\'') && !path.contains(u'\\');
}

// The files of a process carry its id, so that the leftovers of one that died
// can be told from the files of one still loading. QTemporaryFile creates them
// exclusively, readable and writable by their owner only.
QString temporaryTemplate() {
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("zelvar-carga-%1-XXXXXX.tsv").arg(QCoreApplication::applicationPid()));
}

bool processAlive(qint64 pid) {
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// Whether a process of this user has the file open (the files of earlier
// versions carry no process id).
bool heldOpen(const QString& path) {
    const QDir processes(QStringLiteral("/proc"));
    for (const QString& pid : processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit())
            continue;
        const QDir descriptors(processes.filePath(pid + QStringLiteral("/fd")));
        for (const QFileInfo& descriptor : descriptors.entryInfoList(QDir::AllEntries | QDir::System)) {
            if (descriptor.symLinkTarget() == path)
                return true;
        }
    }
    return false;
}

void removeLeftoversOnce() {
    static std::once_flag once;
    std::call_once(once, [] { BulkLoad::removeLeftovers(); });
}

// The escape of a byte the loader's default format spends, or nullptr.
const char* escapeOf(char c) {
    switch (c) {
        case '\\':
            return "\\\\";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\0':
            return "\\0";
        default:
            return nullptr;
    }
}

// Text as the loader reads it with its default escapes: a backslash before
// the separators, the backslash itself and the characters the format spends.
// Runs of ordinary bytes are copied whole.
void appendText(QByteArray& out, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const char* run = bytes.constData();
    const char* const end = run + bytes.size();
    for (const char* c = run; c != end; ++c) {
        if (const char* escape = escapeOf(*c)) {
            out.append(run, c - run);
            out.append(escape);
            run = c + 1;
        }
    }
    out.append(run, end - run);
}

template <typename Number>
void appendNumber(QByteArray& out, Number value) {
    char digits[32];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr - digits);
}

// Zero-padded to width digits.
void appendPadded(QByteArray& out, int value, int width) {
    char digits[12];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    for (qsizetype pad = width - (written.ptr - digits); pad > 0; --pad)
        out.append('0');
    out.append(digits, written.ptr - digits);
}

void appendDate(QByteArray& out, const QDate& date) {
    appendPadded(out, date.year(), 4);
    out.append('-');
    appendPadded(out, date.month(), 2);
    out.append('-');
    appendPadded(out, date.day(), 2);
}

// HH:mm:ss, and .zzz when the time has milliseconds and they are asked for.
void appendTime(QByteArray& out, const QTime& time, bool withMilliseconds) {
    appendPadded(out, time.hour(), 2);
    out.append(':');
    appendPadded(out, time.minute(), 2);
    out.append(':');
    appendPadded(out, time.second(), 2);
    if (withMilliseconds && time.msec()) {
        out.append('.');
        appendPadded(out, time.msec(), 3);
    }
}

// Years of four digits are written by hand; any other goes through Qt's
// own formatting, as before.
bool plainYear(const QDate& date) {
    return date.year() >= 1000 && date.year() <= 9999;
}

void appendDay(QByteArray& out, const QDate& day) {
    if (plainYear(day))
        appendDate(out, day);
    else
        out.append(day.toString(QStringLiteral("yyyy-MM-dd")).toLatin1());
}

// yyyy-MM-dd HH:mm:ss, and .zzz when the stamp has milliseconds.
void appendStamp(QByteArray& out, const QDateTime& stamp) {
    const QDate day = stamp.date();
    const QTime time = stamp.time();
    if (!plainYear(day)) {
        out.append(stamp
                       .toString(time.msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                             : QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                       .toLatin1());
        return;
    }
    appendDate(out, day);
    out.append(' ');
    appendTime(out, time, true);
}

// Null as the drivers bind it: besides an empty variant, a null text and an
// invalid date or time.
bool boundAsNull(const QVariant& value) {
    if (value.isNull())
        return true;
    switch (value.typeId()) {
        case QMetaType::QString:
            return static_cast<const QString*>(value.constData())->isNull();
        case QMetaType::QDateTime:
            return !value.toDateTime().isValid();
        case QMetaType::QDate:
            return !value.toDate().isValid();
        case QMetaType::QTime:
            return !value.toTime().isValid();
        default:
            return false;
    }
}

void appendValue(QByteArray& out, const QVariant& value, const QString& column) {
    if (boundAsNull(value)) {
        out.append("\\N");
        return;
    }
    switch (value.typeId()) {
        case QMetaType::QString:
            appendText(out, *static_cast<const QString*>(value.constData()));
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            // The shortest text that reads back as the same double.
            appendNumber(out, value.toDouble());
            return;
        case QMetaType::Int:
        case QMetaType::Short:
            appendNumber(out, value.toInt());
            return;
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::UShort:
            appendNumber(out, value.toLongLong());
            return;
        case QMetaType::ULongLong:
            appendNumber(out, value.toULongLong());
            return;
        case QMetaType::Bool:
            out.append(value.toBool() ? "1" : "0");
            return;
        case QMetaType::QDateTime:
            appendStamp(out, value.toDateTime());
            return;
        case QMetaType::QDate:
            appendDay(out, value.toDate());
            return;
        case QMetaType::QTime:
            appendTime(out, value.toTime(), false);
            return;
        default:
            throw DbError(ErrorKind::Data,
                          QStringLiteral("valor de tipo %1 no campo %2 não pode ser carregado")
                              .arg(QString::fromLatin1(value.typeName()), column));
    }
}

}  // namespace

int BulkLoad::removeLeftovers() {
    static const QRegularExpression ownName(QStringLiteral("^zelvar-carga-(\\d+)-[^/]*\\.tsv$"));
    static const QRegularExpression earlierName(QStringLiteral("^zelvar-carga-[A-Za-z0-9]{6}\\.tsv$"));
    const QDir folder(QDir::tempPath());
    int removed = 0;
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("zelvar-carga-*.tsv")},
                                                     QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& file : files) {
        if (file.ownerId() != ::getuid())
            continue;
        const QRegularExpressionMatch match = ownName.match(file.fileName());
        const bool leftover = match.hasMatch() ? !processAlive(match.captured(1).toLongLong())
                                               : earlierName.match(file.fileName()).hasMatch() &&
                                                     !heldOpen(file.absoluteFilePath());
        if (!leftover)
            continue;
        if (QFile::remove(file.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

bool BulkLoad::available(Connection& connection, const QString& table) {
    removeLeftoversOnce();
    ConnectionUse use(connection);
    if (const std::optional<bool> known = connection.bulkLoads())
        return *known;
    bool works = false;
    QTemporaryFile empty(temporaryTemplate());
    if (empty.open() && plainPath(empty.fileName())) {
        const QString probe = connection.dialect().bulkLoadStatement(empty.fileName(), table, {}, {});
        if (!probe.isEmpty()) {
            try {
                Query::execute(connection, probe);
                works = true;
            } catch (const DbError& e) {
                // Refused by the server or the client library: rows go as
                // statements instead. A connection that failed fails the
                // caller's transaction.
                if (e.kind() == ErrorKind::Connection)
                    throw;
            }
        }
    }
    connection.setBulkLoads(works);
    return works;
}

BulkLoad::BulkLoad(Connection& connection, QString table, QStringList columns, QList<Constant> constants)
    : connection_(connection),
      table_(std::move(table)),
      columns_(std::move(columns)),
      constants_(std::move(constants)),
      file_(temporaryTemplate()) {
    removeLeftoversOnce();
    if (!file_.open() || !plainPath(file_.fileName())) {
        throw connection_.error(
            ErrorKind::Connection,
            QStringLiteral("não foi possível criar o arquivo temporário de carga em %1: %2")
                .arg(QDir::tempPath(), file_.errorString()));
    }
    buffer_.reserve(kBufferBytes + 4096);
}

void BulkLoad::add(const QVariantList& values) {
    if (reloadable_ > 0)
        restart();
    if (values.size() != columns_.size()) {
        throw connection_.error(ErrorKind::Data, QStringLiteral("%1 valores para %2 campos de %3")
                                                     .arg(values.size())
                                                     .arg(columns_.size())
                                                     .arg(table_));
    }
    try {
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                buffer_.append('\t');
            appendValue(buffer_, values.at(i), columns_.at(i));
        }
    } catch (const DbError& e) {
        throw connection_.error(e.kind(), e.message());
    }
    buffer_.append('\n');
    ++rows_;
    if (buffer_.size() >= kBufferBytes)
        writeOut();
}

void BulkLoad::writeOut() {
    if (file_.write(buffer_) != buffer_.size() || !file_.flush()) {
        throw connection_.error(
            ErrorKind::Connection,
            QStringLiteral("falha ao gravar o arquivo temporário de carga: %1").arg(file_.errorString()));
    }
    buffer_.clear();
}

namespace {

// The constants as a load sets them: "IAT = 'T'".
QStringList assignmentsOf(const QList<BulkLoad::Constant>& constants) {
    QStringList assignments;
    for (const auto& [column, literal] : constants)
        assignments << QStringLiteral("%1 = %2").arg(column, literal);
    return assignments;
}

}  // namespace

QString BulkLoad::statement() const {
    return connection_.dialect().bulkLoadStatement(file_.fileName(), table_, columns_,
                                                   assignmentsOf(constants_));
}

void BulkLoad::restart() {
    rows_ = 0;
    reloadable_ = 0;
    file_.resize(0);
    file_.seek(0);
}

void BulkLoad::load() {
    if (rows_ == 0)
        return;
    writeOut();
    const qint64 given = rows_;
    // A failed load starts again empty; the rows of one that worked stay in
    // the file for a reload until the next row comes.
    auto failed = qScopeGuard([this] { restart(); });
    loadChecked(statement(), table_, given);
    failed.dismiss();
    rows_ = 0;
    reloadable_ = given;
}

bool BulkLoad::reload(const QString& table, const QList<Dialect::ReloadField>& fields,
                      const QList<Constant>& constants) {
    if (reloadable_ == 0 || fields.size() != columns_.size())
        return false;
    const QString sql =
        connection_.dialect().bulkReloadStatement(file_.fileName(), table, fields, assignmentsOf(constants));
    if (sql.isEmpty())
        return false;
    auto failed = qScopeGuard([this] { restart(); });
    loadChecked(sql, table, reloadable_);
    failed.dismiss();
    return true;
}

void BulkLoad::loadChecked(const QString& sql, const QString& table, qint64 given) {
    Query loading(connection_, sql);
    loading.exec();
    const qint64 taken = loading.rowsAffected();
    const QString warning = connection_.dialect().lastWarning(connection_);
    if (!warning.isEmpty() || taken != given) {
        throw connection_.error(ErrorKind::Statement,
                                QStringLiteral("a carga em %1 gravou %2 de %3 linhas%4")
                                    .arg(table)
                                    .arg(taken)
                                    .arg(given)
                                    .arg(warning.isEmpty() ? QString() : QStringLiteral(": ") + warning),
                                sql);
    }
}

}  // namespace zelvar::store
