/*
 * Handles the synchronisation stamps that mark when back-office rows changed. It reads stamps with
 * their milliseconds, binds them as each dialect can keep them, and moves stamps in the run's own
 * second back by one second. It also builds the "changed since" condition and stamps the rows that
 * have none. leavesStamps, changedSince and stampOrPending must agree, so that a table the run
 * cannot stamp behaves as if it had been stamped.
 */
#include "export/stamps.h"

#include "store/dates.h"
#include "store/query.h"

namespace zelvar::exporting {

namespace {

// The milliseconds of a fraction's digits ("5" is 500, "123456" is 123).
int millisecondsOf(const QString& digits) {
    // Empty digits give "00" and so 0, as in "10:00:00."; a fraction that is not digits gives -1.
    const QString three = QString(digits.left(3) + QStringLiteral("00")).left(3);
    bool ok = false;
    const int value = three.toInt(&ok);
    return ok ? value : -1;
}

}  // namespace

QDateTime fullStampOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        const qsizetype dot = text.indexOf(u'.');
        // 19 is the length of "yyyy-MM-dd HH:mm:ss"; a dot anywhere else sends the whole text to
        // dates::fromVariant unchanged.
        if (dot == 19) {
            const QDateTime whole = store::dates::fromVariant(text.left(dot));
            const int ms = millisecondsOf(text.mid(dot + 1));
            if (whole.isValid() && ms >= 0)
                return whole.addMSecs(ms);
            // A readable second with an unreadable fraction gives an invalid stamp rather than the
            // bare second.
            return {};
        }
    }
    return store::dates::fromVariant(value);
}

bool keepsFractions(const store::Connection& connection) {
    return connection.dialect().keepsMilliseconds();
}

QVariant stampBinding(const store::Connection& connection, const QDateTime& stamp) {
    // Invalid or whole-second stamps are bound as they are; only a stamp with milliseconds goes
    // through the dialect's stampValue.
    if (!stamp.isValid() || stamp.time().msec() == 0)
        return stamp;
    return connection.dialect().stampValue(stamp);
}

QDateTime secondBeforeRun(const QDateTime& runClock) {
    return store::dates::toSecond(runClock).addSecs(-1);
}

QDateTime carriedStamp(const QDateTime& backOfficeStamp, const QDateTime& runClock) {
    // With runClock 10:00:00.700, a stamp of 10:00:00.200 is at or after 10:00:00 and becomes
    // 09:59:59; a stamp of 09:59:58 is carried unchanged.
    return backOfficeStamp >= store::dates::toSecond(runClock) ? secondBeforeRun(runClock) : backOfficeStamp;
}

bool leavesStamps(const store::Connection& backOffice, const QString& table) {
    return !backOffice.simulatesWrites() && backOffice.dialect().tableWriteRefusal(table).isEmpty();
}

Stamping stampUnstamped(store::Connection& backOffice, const QString& table, const QString& sql,
                        const QDateTime& stamp) {
    // The connection is held for both the refusal check and the UPDATE. A refusal returns 0 rows
    // without running any statement.
    const store::ConnectionUse use(backOffice);
    if (QString refusal = backOffice.dialect().tableWriteRefusal(table); !refusal.isEmpty())
        return {0, refusal};
    return {store::Query::execute(backOffice, sql, {{QStringLiteral("Agora"), stamp}}), {}};
}

QString stampUnstampedRows(sync::StepContext& context, const QString& table, const QString& sql,
                           const QDateTime& stamp) {
    const Stamping stamping = stampUnstamped(context.db.confeccao, table, sql, stamp);
    // The report is touched only when at least one row was stamped.
    if (stamping.rows > 0)
        context.report.updated(sync::tableIn(context.db.confeccao, table), stamping.rows);
    return stamping.refusal;
}

void failIfStampsRefused(const store::Connection& backOffice, const QString& table, const QString& refusal) {
    if (refusal.isEmpty())
        return;
    throw sync::ItemsLeftOut(
        store::ErrorKind::Statement,
        QStringLiteral("%1: as datas de sincronização de %2 não podem ser gravadas (%3); as linhas "
                       "sem data foram copiadas e serão copiadas de novo a cada ciclo, até a tabela poder "
                       "ser gravada")
            .arg(backOffice.databaseName(), table, refusal));
}

QDateTime comparableThreshold(const store::Connection& pointOfSale, const QDateTime& threshold) {
    if (keepsFractions(pointOfSale))
        return threshold;
    // 10:00:00.500 becomes 10:00:00.999, so any stamp inside that second compares as not newer.
    return store::dates::toSecond(threshold).addMSecs(999);
}

QString changedSince(const store::Connection& backOffice, const QString& table, const QString& parameter) {
    const QString condition = QStringLiteral("Sincronizacao > :%1").arg(parameter);
    // Rows without a stamp are selected as well where the run cannot leave stamps, since they
    // would otherwise never be picked up.
    return leavesStamps(backOffice, table) ? condition
                                           : QStringLiteral("(%1 OR Sincronizacao IS NULL)").arg(condition);
}

QDateTime stampOrPending(const QDateTime& read, bool stampsLeft, const QDateTime& stamp) {
    // A missing stamp becomes the run's stamp only when the run leaves no stamps; otherwise the
    // invalid read is returned as it is.
    return read.isValid() || stampsLeft ? read : stamp;
}

}  // namespace zelvar::exporting
