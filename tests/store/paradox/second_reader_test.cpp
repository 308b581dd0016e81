// Tables written by the writer read by an independent reader, pxlib: every
// record holds, field by field, what our reader finds in it. pxlib reads the
// plain field types only here (its blob reading is not dependable), and the
// rows are compared as sets, since it may visit blocks in another order.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>
#include <algorithm>

#include "sample_copy.h"
#include "store/paradox/sql_value.h"
#include "store/paradox/table.h"
#include "store/paradox/table_writer.h"
#include "written_tables.h"

namespace zelvar::test {
namespace {

using store::paradox::Field;
using store::paradox::FieldType;
using store::paradox::planTableWrite;
using store::paradox::Record;
using store::paradox::signatureOf;
using store::paradox::SqlValue;
using store::paradox::sqlValueOf;
using store::paradox::Table;
using store::paradox::TableChanges;

// Julian day of the day before 0001-01-01, so that subtracting it gives 0001-01-01 (Julian day
// 1721426) as day 1, the day count pxlib reports for a date.
constexpr qint64 kJulianDayBeforeDayOne = 1721425;
// Milliseconds in a day (24 × 60 × 60 × 1000), used to turn a timestamp's day count and time of
// day into one millisecond figure.
constexpr qint64 kMsPerDay = 86400000;

// Builders of SqlValue for the inserts, filling kind, integer, real and bytes in that order and
// leaving the unused members zero or empty.
SqlValue real(double v) {
    return {SqlValue::Kind::Real, 0, v, {}};
}
SqlValue integer(qint64 v) {
    return {SqlValue::Kind::Integer, v, 0, {}};
}
SqlValue text(const char* v) {
    return {SqlValue::Kind::Text, 0, 0, QByteArray(v)};
}

// Only the types listed here are compared; any other field is left out of the rows of both
// readers, so their columns stay aligned.
bool plain(FieldType type) {
    switch (type) {
        case FieldType::Alpha:
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoIncrement:
        case FieldType::Number:
        case FieldType::Money:
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::Timestamp:
        case FieldType::Logical:
            return true;
        default:
            return false;
    }
}

// Seventeen significant digits print every double distinctly, so two readers agree only when their
// doubles are bit-for-bit the same number.
QString number(double value) {
    return QString::number(value, 'g', 17);
}

// Our reader's value as the text the comparison uses.
QString ours(const Field& field, const QVariant& value) {
    if (!value.isValid())
        return QStringLiteral("NULL");
    switch (field.type) {
        case FieldType::Alpha:
            return value.toString();
        case FieldType::Number:
        case FieldType::Money:
            return number(value.toDouble());
        case FieldType::Date:
            // A date as its day count from 0001-01-01 = 1, e.g. 0001-01-02 gives 1721427 − 1721425
            // = 2.
            return QString::number(value.toDate().toJulianDay() - kJulianDayBeforeDayOne);
        case FieldType::Time:
            return QString::number(value.toTime().msecsSinceStartOfDay());
        case FieldType::Timestamp: {
            const QDateTime at = value.toDateTime();
            // Day count times a day's milliseconds plus the time of day, e.g. 0001-01-02
            // 00:00:00.5 gives 2 × 86400000 + 500 = 172800500, printed as a double like pxlib's
            // timestamp.
            return number(double((at.date().toJulianDay() - kJulianDayBeforeDayOne) * kMsPerDay +
                                 at.time().msecsSinceStartOfDay()));
        }
        case FieldType::Logical:
            return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        default:
            // Short, Long and AutoIncrement fall here and print as plain integers.
            return QString::number(value.toLongLong());
    }
}

// pxlib does not flag every NULL: an all-zero integer, date or time comes
// as the least value of its size (the bytes read with the sign flipped), an
// all-zero timestamp as 0, which no timestamp can be.
bool pxlibNull(const Field& field, const pxval_t& value) {
    switch (field.type) {
        case FieldType::Short:
            return value.value.lval == -32768;
        case FieldType::Long:
        case FieldType::AutoIncrement:
        case FieldType::Date:
        case FieldType::Time:
            return value.value.lval == -2147483648L;
        case FieldType::Timestamp:
            return value.value.dval == 0;
        default:
            return false;
    }
}

QString theirs(const Field& field, const pxval_t& value) {
    if (value.isnull || pxlibNull(field, value))
        return QStringLiteral("NULL");
    switch (field.type) {
        case FieldType::Alpha:
            // The text is cut at its first NUL, so the padding after a shorter value does not make
            // pxlib's text differ from ours.
            return QString::fromUtf8(value.value.str.val, value.value.str.len).section(QChar(u'\0'), 0, 0);
        case FieldType::Number:
        case FieldType::Money:
        case FieldType::Timestamp:
            return number(value.value.dval);
        default:
            // Short, Long, AutoIncrement, Date, Time and Logical come through the integer member;
            // a Date as its day count, a Time as milliseconds and a Logical as 1 or 0 match what
            // ours() prints.
            return QString::number(value.value.lval);
    }
}

QStringList rowsByOurReader(const QString& path) {
    Table table(path);
    QStringList rows;
    // Each record becomes one line of its plain fields' texts joined with '|'.
    for (const Record& record : table.readAll()) {
        QStringList values;
        for (qsizetype i = 0; i < record.size(); ++i)
            if (plain(table.fields()[i].type))
                values.append(ours(table.fields()[i], record[i]));
        rows.append(values.join(u'|'));
    }
    // Sorted rather than put in a set, so a duplicated row still counts twice.
    rows.sort();
    return rows;
}

// indexPath: a .PX pxlib finds the records through (it walks the entries'
// counts to a record's block), or empty.
QStringList rowsByPxlib(const QString& path, const QList<Field>& fields, const QString& indexPath = {}) {
    pxdoc_t* doc = PX_new();
    // EXPECT rather than ASSERT: gtest's fatal assertions can only be used in a function returning
    // void, and this one returns the rows.
    EXPECT_GE(PX_open_file(doc, path.toLocal8Bit().constData()), 0) << path.toStdString();
    // UTF-8 output lets theirs() decode Alpha bytes with fromUtf8, which the Chinese name inserted
    // into GENERAL needs.
    PX_set_targetencoding(doc, "UTF-8");
    pxdoc_t* index = nullptr;
    // Without an index pxlib reads the data file alone; with one, the index is read first and then
    // attached to the document before any record is retrieved.
    if (!indexPath.isEmpty()) {
        index = PX_new();
        EXPECT_GE(PX_open_file(index, indexPath.toLocal8Bit().constData()), 0) << indexPath.toStdString();
        EXPECT_EQ(PX_read_primary_index(index), 0) << indexPath.toStdString();
        EXPECT_EQ(PX_add_primary_index(doc, index), 0) << indexPath.toStdString();
    }
    QStringList rows;
    // Records are fetched by their number, from 0 to the count the file's header gives.
    const int count = PX_get_num_records(doc);
    for (int r = 0; r < count; ++r) {
        pxval_t** values = PX_retrieve_record(doc, r);
        EXPECT_NE(values, nullptr) << "record " << r;
        // A record pxlib cannot give is left out, so the row counts differ and the comparison
        // below fails as well.
        if (!values)
            continue;
        QStringList row;
        // values[i] is taken as the value of the i-th field in the list passed in, the same list
        // our reader's rows are built from.
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (plain(fields[i].type))
                row.append(theirs(fields[i], *values[i]));
            // Each value, the Alpha text buffers and the array itself are released through the
            // document's own free function, for every field, plain or not.
            if (!values[i]->isnull && fields[i].type == FieldType::Alpha)
                doc->free(doc, values[i]->value.str.val);
            doc->free(doc, values[i]);
        }
        doc->free(doc, values);
        rows.append(row.join(u'|'));
    }
    PX_close(doc);
    PX_delete(doc);
    if (index) {
        PX_close(index);
        PX_delete(index);
    }
    rows.sort();
    return rows;
}

// One sample table and the changes to write into it; make gets the table's path so it can copy
// rows read from it.
struct Change {
    const char* table;
    std::function<void(const QString& path, TableChanges&)> make;
};

TEST(ParadoxSecondReader, WrittenTablesReadTheSameByPxlib) {
    // pxlib is started once for the whole test and shut down at its end.
    PX_boot();
    const SampleCopy samples;
    // Reads one row with our reader and turns each field into the SqlValue the writer takes, so a
    // copy keeps every field of the table, blobs included.
    const auto copyOfRow = [](const QString& path, qsizetype row) {
        Table table(path);
        const Record record = table.readAll().at(row);
        QList<SqlValue> values;
        for (qsizetype i = 0; i < record.size(); ++i)
            values.append(sqlValueOf(table.fields()[i], record[i]));
        return values;
    };
    const Change changes[] = {
        {"db/DECIMAL.DB",
         [](const QString&, TableChanges& c) {
             // Values from −411.125 up by 3.75 to 344 × 3.75 − 411.125 = 878.875.
             for (int i = 0; i < 345; ++i)
                 c.inserts.append({real(i * 3.75 - 411.125)});
             c.deletes = {0, 7};
         }},
        {"db/ORDERS.DB",
         [&](const QString& path, TableChanges& c) {
             // Copies of row 3 under four new keys, given in no sorted order, each with "Barco" in
             // field 4.
             for (const double key : {1085.0, 2000.0, 1000.0, 1108.0}) {
                 QList<SqlValue> values = copyOfRow(path, 3);
                 values[0] = real(key);
                 values[4] = text("Barco");
                 c.inserts.append(values);
             }
             // Row 10 is rewritten with only field 7 changed to −12.37.
             QList<SqlValue> update = copyOfRow(path, 10);
             update[7] = real(-12.37);
             c.updates.append({10, update});
             c.deletes = {100};
         }},
        {"db/GENERAL.DB",
         [&](const QString& path, TableChanges& c) {
             QList<SqlValue> values = copyOfRow(path, 0);
             values[0] = integer(977);
             values[1] = text("中文名称");
             c.inserts.append(values);
         }},
        {"fields/long.db",
         [](const QString&, TableChanges& c) {
             // NULL first field and −2147483647, one above the value pxlibNull reads as NULL, so
             // this long must come through as a number.
             c.inserts.append({SqlValue{}, integer(-2147483647)});
             c.deletes = {1};
         }},
        {"fields/date5.db",
         [](const QString&, TableChanges& c) {
             // A leap day and a time with half a second.
             c.inserts.append({text("2024-02-29"), text("23:59:59.500")});
             // 0001-01-01 is day 1, the least day count ours() can give; the time is NULL.
             c.inserts.append({text("0001-01-01"), SqlValue{}});
         }},
        {"fields/logical.db",
         [](const QString&, TableChanges& c) {
             c.inserts.append({integer(1)});
             c.updates.append({0, {integer(0)}});
         }},
        {"fields/timestamp.db",
         [](const QString&, TableChanges& c) { c.inserts.append({text("1999-12-31 23:59:58.125")}); }},
    };
    for (const Change& change : changes) {
        const QString path = samples.path(QString::fromUtf8(change.table));
        SCOPED_TRACE(change.table);
        TableChanges c;
        // The plan is tied to the file's signature taken before any change is written.
        c.basedOn = signatureOf(path);
        change.make(path, c);
        applyPlan(planTableWrite(path, c));
        const QStringList rows = rowsByOurReader(path);
        EXPECT_EQ(rowsByPxlib(path, Table(path).fields()), rows);
        // The index beside the table, its extension in the table's letter case: "ORDERS.DB" gives
        // "ORDERS.PX", "long.db" gives "long.px".
        const QString index = path.chopped(2) + (path.endsWith(u"DB") ? u"PX" : u"px");
        if (QFile::exists(index)) {
            // Read again through the index, the rows must still be the same set.
            EXPECT_EQ(rowsByPxlib(path, Table(path).fields(), index), rows)
                << "through " << index.toStdString();
        }
    }
    // Paired with PX_boot at the start of the test.
    PX_shutdown();
}

}  // namespace
}  // namespace zelvar::test
