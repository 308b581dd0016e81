// A value of a table as a CSV field of zelvar --table.
#include "app/table_csv.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

namespace zelvar::app {
namespace {

// csvField puts quotes around a field only when it holds a comma, a quote, a CR or an LF, and
// doubles any quote inside. Leading and trailing blanks stay unquoted. NULL becomes an empty
// field. A UTC timestamp prints with no zone, and a whole double prints with no decimals. Bytes
// become 0x and lowercase hex, and decimal text passes through unchanged.
TEST(TableCsv, EachKindOfValueAsAField) {
    const struct {
        const char* name;
        QVariant value;
        const char* field;
    } cases[] = {
        {"NULL", QVariant(), ""},
        {"text", QStringLiteral("Ação"), "Ação"},
        {"comma", QStringLiteral("Hackensack, Jersey City"), "\"Hackensack, Jersey City\""},
        {"quotes doubled", QStringLiteral("tamanho \"G\""), "\"tamanho \"\"G\"\"\""},
        {"line feed", QStringLiteral("um\ndois"), "\"um\ndois\""},
        {"carriage return", QStringLiteral("um\rdois"), "\"um\rdois\""},
        {"blanks kept unquoted", QStringLiteral(" a b "), " a b "},
        {"date", QDate(1988, 4, 3), "1988-04-03"},
        {"time", QTime(9, 25, 25), "09:25:25"},
        {"time with milliseconds", QTime(9, 25, 25, 40), "09:25:25.040"},
        {"timestamp", QDateTime(QDate(2020, 2, 1), QTime(1, 0, 1), QTimeZone::utc()), "2020-02-01T01:00:01"},
        {"whole double", 1001.0, "1001"},
        {"double with decimals", 39797.7, "39797.7"},
        {"negative double", -1.387, "-1.387"},
        {"double zero", 0.0, "0"},
        {"integer", -333333333, "-333333333"},
        {"true", true, "true"},
        {"false", false, "false"},
        {"bytes", QByteArray("\x00\x01\xff", 3), "0x0001ff"},
        {"exact decimal text", QStringLiteral("-0.1229999999999999980"), "-0.1229999999999999980"},
    };
    for (const auto& c : cases) {
        // The trace names the failing case, since every case shares the one loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(csvField(c.value), QString::fromUtf8(c.field));
    }
}

}  // namespace
}  // namespace zelvar::app
