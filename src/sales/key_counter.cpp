/*
 * Hands out the back office's six-digit keys from the Numeracao counter. The constructor reads and
 * locks the first row, take() derives each next key in memory with nextKey, and store() writes the
 * last one back on the condition that the row still holds the value read. Create the counter at
 * the start of the transaction, take keys as needed, then call store() before commit.
 */
#include "sales/key_counter.h"

#include "sync/contar_registro.h"
#include "store/error.h"
#include "store/query.h"
#include "store/table.h"

namespace zelvar::sales {

namespace {

constexpr qint64 largestKey = 999999;

// Only ASCII digits pass. An empty key fails too, so it throws instead of being read as zero.
bool isDigits(const QString& text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// The first row of Numeracao, read so that no other importer reads it until
// the caller's transaction ends: on a server with a row lock; where the
// engine has no row locks (SQLite), a first write makes the transaction the
// database's only writer (others wait for it), even with no row to change.
std::optional<store::Record> readLocked(store::Connection& backOffice) {
    const QString table = QStringLiteral("Numeracao");
    const QString order = QStringLiteral("Chave");
    const store::Dialect& dialect = backOffice.dialect();
    const QString writerLock = dialect.writerLockStatement(table, order);
    // The dialect returns an empty statement where its locking read alone is enough.
    if (!writerLock.isEmpty())
        store::Query::execute(backOffice, writerLock);
    store::Query query(backOffice, dialect.selectFirst(table, order) + dialect.lockingReadClause());
    query.exec();
    if (!query.next())
        return std::nullopt;
    const store::Record first = query.record();
    while (query.next()) {
    }
    return first;
}

}  // namespace

QString nextKey(const QVariant& stored) {
    if (stored.isNull())
        return QStringLiteral("000001");
    const QString text = stored.toString();
    if (!isDigits(text)) {
        throw store::DbError(store::ErrorKind::Data,
                             QStringLiteral("Numeracao.Chave \"%1\" não é um número").arg(text));
    }
    // "999999" gives 1000000, which passes largestKey and throws.
    const qint64 next = text.toLongLong() + 1;
    if (next > largestKey) {
        throw store::DbError(
            store::ErrorKind::Data,
            QStringLiteral("Numeracao.Chave %1 chegou ao fim: a próxima chave teria mais de seis "
                           "dígitos")
                .arg(text));
    }
    sync::TContarRegistro counter;
    // The width is the stored text's length, so "41" stays two characters wide.
    counter.setCasasDecimais(static_cast<std::int32_t>(text.size()));
    counter.setAnterior(static_cast<std::int32_t>(next));
    return counter.novo();
}

KeyCounter::KeyCounter(store::Connection& backOffice) : backOffice_(backOffice) {
    const std::optional<store::Record> first = readLocked(backOffice_);
    hasRow_ = first.has_value();
    // With no row, read_ stays null and the first take() gives "000001".
    if (hasRow_)
        read_ = first->value(QStringLiteral("Chave"));
    last_ = read_;
}

QString KeyCounter::take() {
    const QString key = nextKey(last_);
    last_ = key;
    return key;
}

void KeyCounter::store() {
    // When no key was taken, nothing is written.
    if (last_ == read_)
        return;
    store::Table numeracao(backOffice_, QStringLiteral("Numeracao"));
    if (!hasRow_) {
        numeracao.insert({{QStringLiteral("Chave"), last_}});
    } else if (numeracao.update({{QStringLiteral("Chave"), last_}}, {{QStringLiteral("Chave"), read_}}) ==
               0) {
        throw store::DbError(store::ErrorKind::Data,
                             QStringLiteral("Numeracao mudou durante a importação das vendas"));
    }
    // After writing, the new value counts as read, so a repeated store() without takes writes
    // nothing and a later one compares against this value.
    hasRow_ = true;
    read_ = last_;
}

}  // namespace zelvar::sales
