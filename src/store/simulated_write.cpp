#include "store/simulated_write.h"

#include <QRegularExpression>

#include "store/markers.h"

namespace zelvar::store {

namespace {

// The statement's first word, upper case.
QString firstWord(const QString& sql) {
    static const QRegularExpression word(QStringLiteral("^\\s*([A-Za-z]+)"));
    return word.match(sql).captured(1).toUpper();
}

// Visits the characters of sql from position from on that stand outside
// quotes, with the depth of parentheses they stand at (a parenthesis itself
// counted outside the pair it opens or closes), until visit returns true.
// Returns the position visit stopped at, or -1.
template <typename Visit>
qsizetype scan(const QString& sql, qsizetype from, Visit visit) {
    int depth = 0;
    QChar quote;
    for (qsizetype i = from; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
        } else {
            if (c == u')')
                --depth;
            if (visit(i, depth))
                return i;
            if (c == u'(')
                ++depth;
        }
    }
    return -1;
}

// Where a keyword stands at the statement's own level (outside quotes and
// parentheses), from position from on; -1 when it does not.
qsizetype topLevel(const QString& sql, const QString& keyword, qsizetype from = 0) {
    return scan(sql, from, [&](qsizetype i, int depth) {
        if (depth != 0 || sql.mid(i, keyword.size()).compare(keyword, Qt::CaseInsensitive) != 0)
            return false;
        const bool startsWord = i == 0 || !sql.at(i - 1).isLetterOrNumber();
        const qsizetype end = i + keyword.size();
        return startsWord && (end >= sql.size() || !sql.at(end).isLetterOrNumber());
    });
}

int markersIn(const QString& text) {
    return static_cast<int>(replaceMarkers(text, true, [](int) { return QString(); }).names.size());
}

// "UPDATE t SET ... WHERE c" and "DELETE FROM t WHERE c": the table and
// the condition.
std::optional<RowCount> countOfChange(const QString& sql, const QString& verb) {
    const qsizetype afterVerb = topLevel(sql, verb) + verb.size();
    const qsizetype set = verb == u"UPDATE" ? topLevel(sql, QStringLiteral("SET"), afterVerb) : -1;
    qsizetype tableStart = afterVerb;
    if (verb == u"DELETE") {
        const qsizetype from = topLevel(sql, QStringLiteral("FROM"), afterVerb);
        if (from < 0)
            return std::nullopt;
        tableStart = from + 4;
    }
    const qsizetype where = topLevel(sql, QStringLiteral("WHERE"), set >= 0 ? set : tableStart);
    const qsizetype tableEnd = set >= 0 ? set : (where >= 0 ? where : sql.size());
    const QString table = sql.mid(tableStart, tableEnd - tableStart).trimmed();
    if (table.isEmpty())
        return std::nullopt;
    RowCount count{QStringLiteral("SELECT COUNT(*) FROM ") + table, 0};
    if (where >= 0) {
        count.sql += u' ' + sql.mid(where);
        count.firstMarker = markersIn(sql.left(where));
    } else {
        count.firstMarker = markersIn(sql);
    }
    return count;
}

}  // namespace

bool writesData(const QString& sql) {
    static const QStringList writes{
        QStringLiteral("INSERT"),  QStringLiteral("UPDATE"), QStringLiteral("DELETE"),
        QStringLiteral("REPLACE"), QStringLiteral("MERGE"),  QStringLiteral("CREATE"),
        QStringLiteral("ALTER"),   QStringLiteral("DROP"),   QStringLiteral("TRUNCATE"),
        QStringLiteral("LOAD"),    QStringLiteral("UPSERT"), QStringLiteral("RENAME")};
    return writes.contains(firstWord(sql));
}

std::optional<RowCount> rowCountOf(const QString& sql) {
    const QString verb = firstWord(sql);
    if (verb == u"UPDATE" || verb == u"DELETE")
        return countOfChange(sql, verb);
    if (verb == u"INSERT") {
        const qsizetype select = topLevel(sql, QStringLiteral("SELECT"));
        if (select < 0)
            return std::nullopt;
        return RowCount{
            QStringLiteral("SELECT COUNT(*) FROM (") + sql.mid(select) + QStringLiteral(") simulada"),
            markersIn(sql.left(select))};
    }
    return std::nullopt;
}

int valueRowsOf(const QString& sql) {
    if (firstWord(sql) != u"INSERT")
        return 0;
    const qsizetype values = topLevel(sql, QStringLiteral("VALUES"));
    if (values < 0)
        return 0;
    int rows = 0;
    scan(sql, values, [&](qsizetype i, int depth) {
        if (depth == 0 && sql.at(i) == u'(')
            ++rows;
        return false;
    });
    return rows;
}

}  // namespace zelvar::store
