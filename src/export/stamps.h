#pragma once

#include <QDateTime>
#include <QVariant>

#include "store/connection.h"
#include "sync/step.h"

namespace zelvar::exporting {

// How far a back-office stamp may run ahead of this machine's clock before
// the products step reports it: a back-office clock a few minutes fast is
// common; a stamp further ahead is a wrong date.
inline constexpr qint64 kStampAheadToleranceSeconds = 300;

// A date and time as any engine returns it, with its milliseconds (the text
// forms of dates.h, with or without a fraction of the second). Invalid when
// empty or unreadable.
QDateTime fullStampOf(const QVariant& value);

// Whether the connection's date-and-time columns keep a fraction of the
// second: SQLite keeps the text it is given; a MariaDB DATETIME keeps the
// second only.
bool keepsFractions(const store::Connection& connection);

// The stamp as a value to bind on the connection, so that the column keeps
// (or the comparison sees) all of it that it can: on SQLite a fraction is
// sent as text "yyyy-MM-dd HH:mm:ss.zzz", which orders right against the
// whole-second texts; elsewhere the stamp is cut to the second.
QVariant stampBinding(const store::Connection& connection, const QDateTime& stamp);

// The point of sale's threshold as the back office compares it: the stamp
// itself where the point of sale keeps fractions; otherwise the end of its
// second, since the point of sale's copy of a stamp 10:00:00.500 reads
// 10:00:00 and must not select that product again.
QDateTime comparableThreshold(const store::Connection& pointOfSale, const QDateTime& threshold);

// The stamp a copy made by a run that started at runClock carries for a
// back-office stamp in that run's second or later: the second before. Where
// stamps hold whole seconds, a change made later in that same second carries
// the same stamp as the copy and would never look newer; a copy stamped a
// second earlier is selected once more at the next run, with what the row
// holds then.
QDateTime secondBeforeRun(const QDateTime& runClock);

// The stamp a copy carries for the back-office stamp of what it copies: the
// stamp itself, or, for one in the run's second or later, secondBeforeRun().
QDateTime carriedStamp(const QDateTime& backOfficeStamp, const QDateTime& runClock);

// Whether the run leaves its stamps in the back office's table: not where
// the back office only simulates its writes (a dry run), nor where it
// refuses to write the table (store::Dialect::tableWriteRefusal). Where it
// does not, the rows without a stamp are taken as stamped with the run's
// stamp (changedSince, stampOrPending), as the run would have left them.
bool leavesStamps(const store::Connection& backOffice, const QString& table);

// What stamping a table's rows without a stamp did: the rows stamped, or,
// where the back office refuses to write the table, nothing and the
// refusal (for failIfStampsRefused).
struct Stamping {
    int rows = 0;
    QString refusal;
};

// Stamps the back-office rows of table that have no Sincronizacao yet with
// stamp (sql: the step's UPDATE, its value bound as :Agora).
Stamping stampUnstamped(store::Connection& backOffice, const QString& table, const QString& sql,
                        const QDateTime& stamp);
// The same, the rows stamped reported; returns the refusal, empty when none.
QString stampUnstampedRows(sync::StepContext& context, const QString& table, const QString& sql,
                           const QDateTime& stamp);

// Ends a step that copied all it could (nothing when refusal is empty) with
// a failure that keeps no other step from running: the table's rows without
// a stamp were copied as changed, and are copied again at every run until
// the back office can write the table. Throws sync::ItemsLeftOut.
void failIfStampsRefused(const store::Connection& backOffice, const QString& table, const QString& refusal);

// The condition "Sincronizacao > :parameter", with the rows without a stamp
// where the run leaves no stamps in the table (leavesStamps).
QString changedSince(const store::Connection& backOffice, const QString& table, const QString& parameter);
// A stamp read from the back office, or, empty where the run leaves no
// stamps (leavesStamps), the run's stamp.
QDateTime stampOrPending(const QDateTime& read, bool stampsLeft, const QDateTime& stamp);

}  // namespace zelvar::exporting
