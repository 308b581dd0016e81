/*
 * Scans the statement once and copies it to the output. Each parameter marker is swapped for the
 * text the caller's replacement returns, and the marker's name is recorded.
 */
#include "store/markers.h"

namespace zelvar::store {

namespace {

bool startsName(QChar c) { return c.isLetter() || c == u'_'; }
bool continuesName(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

}  // namespace

MarkedSql replaceMarkers(const QString& sql, bool questionMarks, const std::function<QString(int)>& replacement) {
    MarkedSql marked;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        // Quoted text is copied whole up to the matching quote, or to the end when unclosed, so
        // markers inside it are left alone.
        if (c == u'\'' || c == u'"' || c == u'`') {
            const qsizetype close = sql.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? n : close + 1;
            marked.text += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == u'?' && questionMarks) {
            marked.text += replacement(static_cast<int>(marked.names.size()));
            marked.names << QString();
            ++i;
        } else if (c == u':' && i + 1 < n && startsName(sql.at(i + 1)) && (i == 0 || sql.at(i - 1) != u':')) {
            qsizetype end = i + 1;
            while (end < n && continuesName(sql.at(end)))
                ++end;
            marked.text += replacement(static_cast<int>(marked.names.size()));
            marked.names << sql.mid(i + 1, end - i - 1).toLower();
            i = end;
        } else {
            marked.text += c;
            ++i;
        }
    }
    return marked;
}

}  // namespace zelvar::store
