/*
 * Dumps a Paradox table as CSV. csvField turns each QVariant into text through plainText and
 * quotes it when needed. writeLine joins a row and adds it to a byte buffer, which is written once
 * it reaches 64 KiB. writeTableCsv streams the header and every record through that buffer.
 * printTableCsv writes to standard output; on a store::DbError it prints the message on standard
 * error and returns 1.
 */
#include "app/table_csv.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QTextStream>
#include <QTime>
#include <cstdio>

#include "store/error.h"

namespace zelvar::app {

namespace {

QString timeText(const QTime& time) {
    // Milliseconds appear only when non-zero: 08:15:00.000 gives "08:15:00", while 08:15:00.250
    // gives "08:15:00.250".
    return time.toString(time.msec() == 0 ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm:ss.zzz"));
}

QString plainText(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QDate:
            return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        case QMetaType::QTime:
            return timeText(value.toTime());
        case QMetaType::QDateTime: {
            const QDateTime stamp = value.toDateTime();
            return stamp.date().toString(QStringLiteral("yyyy-MM-dd")) + u'T' + timeText(stamp.time());
        }
        case QMetaType::Double:
            // Uses the shortest form that reads back the same, so 0.1 gives "0.1". QString::number
            // ignores the locale, so the separator is always a dot.
            return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QMetaType::QByteArray:
            return QStringLiteral("0x") + QString::fromLatin1(value.toByteArray().toHex());
        default:
            // Integers, strings and every other type use QVariant's own toString conversion.
            return value.toString();
    }
}

constexpr qsizetype kFlushAt = 64 * 1024;

void writeLine(const QStringList& fields, QByteArray& buffer, QIODevice& out) {
    buffer += fields.join(u',').toUtf8();
    buffer += '\n';
    // The size is checked after appending, so a chunk can pass 64 KiB by up to one line. Whatever
    // is left stays for the caller to write.
    if (buffer.size() >= kFlushAt) {
        out.write(buffer);
        buffer.clear();
    }
}

}  // namespace

QString csvField(const QVariant& value) {
    // An invalid QVariant gives an empty field, which reads the same as an empty text.
    if (!value.isValid())
        return {};
    QString text = plainText(value);
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r'))
        text = u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return text;
}

void writeTableCsv(store::paradox::Table& table, QIODevice& out) {
    QByteArray buffer;
    QStringList names;
    for (const auto& field : table.fields())
        names << csvField(field.name);
    writeLine(names, buffer, out);
    QStringList fields;
    // The guard writes what is left in the buffer on any exit, including when forEachRecord
    // throws. So the records read before an error still reach the output.
    auto flush = qScopeGuard([&] { out.write(buffer); });
    table.forEachRecord([&](const store::paradox::Record& record) {
        fields.clear();
        for (const QVariant& value : record)
            fields << csvField(value);
        writeLine(fields, buffer, out);
    });
}

int printTableCsv(const QString& path) {
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    try {
        store::paradox::Table table(path);
        writeTableCsv(table, out);
    } catch (const store::DbError& e) {
        // Closing flushes what QFile still holds, so the partial table is out before the message
        // goes to standard error.
        out.close();
        QTextStream(stderr) << "zelvar: " << e.message() << "\n";
        return 1;
    }
    out.close();
    return 0;
}

}  // namespace zelvar::app
