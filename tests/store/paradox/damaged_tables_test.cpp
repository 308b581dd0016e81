// Tables the reader cannot read whole: each gives a clear error naming the
// file (never a crash, never invented values), and a block caught
// half-written is read again before it is reported.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <random>

#include "sample_copy.h"
#include "store/error.h"
#include "store/paradox/table.h"

namespace zelvar::test {
namespace {

using store::DbError;
using store::ErrorKind;
using store::paradox::ReadOptions;
using store::paradox::Table;

// ORDERS.DB: 2048-byte header and blocks, 8 blocks of 28 records.
constexpr qint64 kOrdersBlock = 2048;
// Block 1 starts right after the 2048-byte header; block 4 starts at 2048 + 3 * 2048 = 8192.
qint64 ordersBlockAt(int block) {
    return 2048 + (block - 1) * kOrdersBlock;
}

// The empty beforeAttempt hook means retries run at once; attempts 1 gives a single read with no
// retry.
ReadOptions withoutPauses(int attempts = 3) {
    ReadOptions options;
    options.attempts = attempts;
    options.beforeAttempt = [](int) {};
    return options;
}

struct DamageCase {
    const char* name;
    const char* file;  // the table opened
    // Applied to the sample copy before the table is opened; an empty lambda opens the files as
    // they are.
    std::function<void(const SampleCopy&)> damage;
    ErrorKind kind;
    const char* says;       // a part of the message
    const char* namesFile;  // the file the message names
};

// The messages carry the numbers the damage makes: block 7 ending the chain leaves 7 * 28 = 196
// records against the header's 8 * 28 = 224; a record size patched to 72 meets fields that sum to
// 71; a next link of 9 points past the file's 8 blocks. A missing table or memo file is a
// Connection error, every other case a Data error.
const DamageCase kDamages[] = {
    {"missing table", "db/NONE.DB", [](const SampleCopy&) {}, ErrorKind::Connection, "não pôde ser aberto",
     "NONE.DB"},
    {"cut inside the header", "db/ORDERS.DB", [](const SampleCopy& s) { s.truncate("db/ORDERS.DB", 1000); },
     ErrorKind::Data, "truncado", "ORDERS.DB"},
    {"shorter than a header", "db/ORDERS.DB", [](const SampleCopy& s) { s.truncate("db/ORDERS.DB", 40); },
     ErrorKind::Data, "menor que o cabeçalho", "ORDERS.DB"},
    {"cut inside block 4", "db/ORDERS.DB",
     [](const SampleCopy& s) { s.truncate("db/ORDERS.DB", ordersBlockAt(4) + 500); }, ErrorKind::Data,
     "termina no bloco 4 (truncado)", "ORDERS.DB"},
    {"block whose records reach out of it", "db/ORDERS.DB",
     [](const SampleCopy& s) { s.patch("db/ORDERS.DB", ordersBlockAt(3) + 4, le16Bytes(30000)); },
     ErrorKind::Data, "o bloco 3 diz guardar registros", "ORDERS.DB"},
    {"chain looping back", "db/ORDERS.DB",
     [](const SampleCopy& s) { s.patch("db/ORDERS.DB", ordersBlockAt(4), le16Bytes(2)); }, ErrorKind::Data,
     "volta ao bloco 2", "ORDERS.DB"},
    {"chain pointing past the file", "db/ORDERS.DB",
     [](const SampleCopy& s) { s.patch("db/ORDERS.DB", ordersBlockAt(8), le16Bytes(9)); }, ErrorKind::Data,
     "aponta o bloco 9, mas o arquivo tem 8", "ORDERS.DB"},
    {"block linked to the wrong predecessor", "db/ORDERS.DB",
     [](const SampleCopy& s) { s.patch("db/ORDERS.DB", ordersBlockAt(5) + 2, le16Bytes(3)); },
     ErrorKind::Data, "o bloco 5 diz seguir o bloco 3, mas segue o 4", "ORDERS.DB"},
    {"chain ending early", "db/ORDERS.DB",
     [](const SampleCopy& s) { s.patch("db/ORDERS.DB", ordersBlockAt(7), le16Bytes(0)); }, ErrorKind::Data,
     "os blocos guardam 196 registros, mas o cabeçalho diz 224", "ORDERS.DB"},
    {"encrypted", "db/ORDERS.DB",
     [](const SampleCopy& s) { s.patch("db/ORDERS.DB", 0x5C, "\x01\x02\x03\x04"); }, ErrorKind::Data,
     "protegida por senha", "ORDERS.DB"},
    {"primary index opened as a table", "db/ORDERS.PX", [](const SampleCopy&) {}, ErrorKind::Data,
     "não é o arquivo de dados de uma tabela", "ORDERS.PX"},
    {"unknown level", "db/ORDERS.DB", [](const SampleCopy& s) { s.patch("db/ORDERS.DB", 0x39, "\x0d"); },
     ErrorKind::Data, "nível de tabela 13", "ORDERS.DB"},
    {"fields not filling the record", "db/ORDERS.DB",
     [](const SampleCopy& s) { s.patch("db/ORDERS.DB", 0, le16Bytes(72)); }, ErrorKind::Data,
     "os campos somam 71 bytes, mas o registro tem 72", "ORDERS.DB"},
    {"header parts that disagree", "db/ORDERS.DB",
     [](const SampleCopy& s) { s.patch("db/ORDERS.DB", 0x6E, le16Bytes(400)); }, ErrorKind::Data,
     "não concordam", "ORDERS.DB"},
    {"unknown field type", "fields/long.db",
     [](const SampleCopy& s) { s.patch("fields/long.db", 0x78 + 2, "\x07"); }, ErrorKind::Data,
     "tipo desconhecido (0x07)", "long.db"},
    {"memo file missing", "db/CUSTOMER.DB", [](const SampleCopy& s) { s.remove("db/CUSTOMER.MB"); },
     ErrorKind::Connection, "CUSTOMER.MB não pôde ser aberto", "CUSTOMER.DB"},
    {"memo slot that holds another length", "db/CUSTOMER.DB",
     [](const SampleCopy& s) { s.patch("db/CUSTOMER.MB", 0x1000 + 12 + 5 * 63 + 1, "\x05"); },
     ErrorKind::Data, "registro 2 (bloco 1), campo Comments", "CUSTOMER.DB"},
    {"memo block of another type", "db/CUSTOMER.DB",
     [](const SampleCopy& s) { s.patch("db/CUSTOMER.MB", 0x2000, "\x04"); }, ErrorKind::Data,
     "registro 4 (bloco 1), campo Comments", "CUSTOMER.DB"},
    {"memo file cut short", "db/CUSTOMER.DB",
     [](const SampleCopy& s) { s.truncate("db/CUSTOMER.MB", 0x3000); }, ErrorKind::Data,
     "além do fim do arquivo", "CUSTOMER.DB"},
    {"logical neither false nor true", "fields/logical.db",
     [](const SampleCopy& s) { s.patch("fields/logical.db", 2048 + 6 + 1, "\x05"); }, ErrorKind::Data,
     "registro 2 (bloco 1), campo BOOL", "logical.db"},
};

TEST(ParadoxDamagedTables, ClearErrorNamingTheFile) {
    for (const DamageCase& c : kDamages) {
        SCOPED_TRACE(c.name);
        // Constructed anew for each case, so one case's damage does not meet the next one's.
        const SampleCopy samples;
        c.damage(samples);
        const QString path = samples.path(QString::fromUtf8(c.file));
        try {
            Table table(path, withoutPauses());
            const auto records = table.readAll();
            // Reaching here means the damage was read as records, which fails the case.
            ADD_FAILURE() << "read " << records.size() << " records";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.namesFile))) << e.what();
        }
    }
}

TEST(ParadoxDamagedTables, ABlockCaughtHalfWrittenIsReadAgain) {
    const SampleCopy samples;
    const QString path = samples.path(QStringLiteral("db/ORDERS.DB"));
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    ASSERT_TRUE(original.seek(ordersBlockAt(3)));
    // Keeps block 3's 6-byte header so the hook can put it back.
    const QByteArray block3 = original.read(6);
    original.close();
    // A last-record offset of 30000 reaches far past a 2048-byte block, so the first read of block
    // 3 fails.
    samples.patch("db/ORDERS.DB", ordersBlockAt(3) + 4, le16Bytes(30000));

    // The writer finishes the block before the second attempt.
    QList<int> attempts;
    ReadOptions options;
    // The hook runs before each retry, numbered from 2; the first read has no hook.
    options.beforeAttempt = [&](int attempt) {
        attempts << attempt;
        samples.patch("db/ORDERS.DB", ordersBlockAt(3), block3);
    };
    Table table(path, options);
    EXPECT_EQ(table.readAll().size(), 224);
    // One retry was enough, and all 224 records came back.
    EXPECT_EQ(attempts, QList<int>{2});
}

TEST(ParadoxDamagedTables, ABlockThatStaysBrokenIsReportedAfterTheAttempts) {
    const SampleCopy samples;
    samples.patch("db/ORDERS.DB", ordersBlockAt(3) + 4, le16Bytes(30000));
    QList<int> attempts;
    ReadOptions options;
    // Four attempts: the hook sees 2, 3 and 4, and the error then says "lido 4 vezes".
    options.attempts = 4;
    options.beforeAttempt = [&](int attempt) { attempts << attempt; };
    Table table(samples.path(QStringLiteral("db/ORDERS.DB")), options);
    QList<double> visited;
    try {
        table.forEachRecord([&](const auto& record) { visited << record[0].toDouble(); });
        FAIL() << "read a broken block";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("lido 4 vezes"))) << e.what();
    }
    EXPECT_EQ(attempts, (QList<int>{2, 3, 4}));
    // The records of the blocks before it were given, none invented after.
    EXPECT_EQ(visited.size(), 56);
    EXPECT_EQ(visited.last(), 1056.0);
}

// The back office program adds a record while the table is read: the pass
// cannot tell which records belong to one moment, and says so.
TEST(ParadoxDamagedTables, ATableChangedDuringAPassIsReported) {
    const SampleCopy samples;
    Table table(samples.path(QStringLiteral("db/ORDERS.DB")), withoutPauses());
    int visited = 0;
    try {
        table.forEachRecord([&](const auto&) {
            if (++visited == 30)
                samples.patch("db/ORDERS.DB", 0x06, QByteArray("\xe1\x00\x00\x00", 4));  // 225 records
        });
        FAIL() << "a changed table read as a whole";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("alterada durante a leitura"))) << e.what();
    }
    // All 224 records are still visited; the change is reported when the pass ends.
    EXPECT_EQ(visited, 224);
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty array, which the test below asserts against.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whatever byte of a table or of its memo file is wrong, and wherever the
// file is cut, the reader gives records or a DbError: never a crash, never
// another exception.
TEST(ParadoxDamagedTables, AnyByteChangedOrCutGivesRecordsOrAnError) {
    const SampleCopy samples;
    const struct {
        QString changed;
        QString table;
    } files[] = {{"db/ORDERS.DB", "db/ORDERS.DB"},       {"db/CUSTOMER.DB", "db/CUSTOMER.DB"},
                 {"db/CUSTOMER.MB", "db/CUSTOMER.DB"},   {"db/AREACODES.DB", "db/AREACODES.DB"},
                 {"fields/bcd.db", "fields/bcd.db"},     {"fields/fmemo.db", "fields/fmemo.db"},
                 {"fields/fmemo.mb", "fields/fmemo.db"}, {"fields/timestamp.db", "fields/timestamp.db"}};
    // A fixed seed makes every run change the same bytes, so a failure can be reproduced.
    std::mt19937 random(20261213);
    int errors = 0;
    for (const auto& [file, table] : files) {
        const QByteArray original = fileBytes(samples.path(file));
        ASSERT_FALSE(original.isEmpty()) << file.toStdString();
        // A DbError is the expected outcome and is counted; any other exception fails the test,
        // naming the change made.
        const auto readOnce = [&](const std::string& what) {
            try {
                // A single attempt, so a broken block is reported at once instead of retried.
                Table(samples.path(table), withoutPauses(1)).readAll();
            } catch (const DbError&) {
                ++errors;
            } catch (...) {
                ADD_FAILURE() << file.toStdString() << ": " << what << ": an exception other than DbError";
            }
        };
        // The first 0x300 bytes, or the whole file if it is shorter; a 500-byte file gives 500.
        const int headerEnd = std::min<int>(static_cast<int>(original.size()), 0x300);
        for (int i = 0; i < 300; ++i) {
            // Most changes go to the header, where a wrong byte does the most.
            const int at = i % 2 == 0 ? static_cast<int>(random() % headerEnd)
                                      : static_cast<int>(random() % original.size());
            const char value = static_cast<char>(random() % 256);
            samples.patch(file, at, QByteArray(1, value));
            readOnce("byte " + std::to_string(at) + " = " +
                     std::to_string(static_cast<unsigned char>(value)));
            // The byte is put back before the next change, so each change is tested alone.
            samples.patch(file, at, original.mid(at, 1));
        }
        // Cuts at 0, 509, 1018 and so on while below the original size.
        for (qint64 size = 0; size < original.size(); size += 509) {
            samples.truncate(file, size);
            readOnce("cut at " + std::to_string(size));
        }
        // Writes the original bytes back, so the next entry reads an undamaged file; CUSTOMER.DB,
        // for one, is restored before CUSTOMER.MB is changed and read through it.
        samples.patch(file, 0, original);
    }
    // At least one change must raise a DbError, so the loop is not passing only because every read
    // succeeds.
    EXPECT_GT(errors, 0);
}

}  // namespace
}  // namespace zelvar::test
