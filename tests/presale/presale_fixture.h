#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>
#include <optional>

#include "store/error.h"
#include "store/record.h"
#include "support/statement_log.h"
#include "support/step_harness.h"

namespace zelvar::presale::testing {

using test::insert;
using test::rows;
using test::StatementLog;

// A date and time on the fixture's day (12/03/2026).
QDateTime at(int hour, int minute = 0, int second = 0);
// A row's values as text, separated by "|" (null as "<null>").
QString rowText(const store::Record& row);

// The installation's databases (empty tables, the counter's own columns
// added as at start-up, the point of sale's units UN (1), PC/Peça (3) and
// KG (4)), a fake clock at 10:30:15 of the fixture's day, and helpers to write
// back-office orders, run the pre-sales step and read the counter back.
class PresaleTest : public test::StepTest {
protected:
    PresaleTest() : StepTest(at(10, 30, 15)) {}
    void SetUp() override;
    void TearDown() override { dropDatabases(); }

    store::Connection& backOffice() { return db().confeccao; }
    store::Connection& pointOfSale() { return db().paf; }
    store::Connection& counter() { return db().balcao; }

    // Runs the pre-sales step as the cycle does.
    void runPresales();
    // Runs it expecting the step to leave items out; the step's message.
    QString runPresalesLeavingOut();

    // A back-office client, active, of São Paulo; overrides replace any column.
    void addClient(const QString& code, const QString& nome, const QVariantHash& overrides = {});
    // A client the counter knows: its back-office row, its person under id
    // and, unless withoutTillRow, its point-of-sale row.
    void addKnownClient(const QString& code, int id, bool withoutTillRow = false);
    // A back-office product (unit UN, no bar code, ST 000, Transparencia
    // 31.45); overrides replace any column.
    void addProduct(const QString& code, const QVariantHash& overrides = {});
    // A product the counter and the point of sale know under id (GTIN
    // "789<code>", ECF_ICMS_ST "18"), named nome or as in the back office.
    void addKnownProduct(const QString& code, int id, const QString& nome = {},
                         const QVariantHash& backOfficeOverrides = {});
    // An open order (ER 'T', not served, not cancelled, no discount) of a
    // client, issued on 11/03/2026 16:42:05; overrides replace any column.
    void addOrder(const QString& chave, const QString& documento, const QString& cliente,
                  const QDateTime& stamp, const QVariantHash& overrides = {});
    // An item of an order ('Saída2', ER 'T', lot "L-<chave2>", no discount).
    void addItem(int chave2, const QString& order, const QString& produto, double quantidade, double preco,
                 const QDateTime& stamp, const QVariantHash& overrides = {});
    void changeOrder(const QString& chave, const QVariantHash& columns);
    void changeItem(int chave2, const QVariantHash& columns);

    // Runs one statement on a connection.
    void run(store::Connection& connection, const QString& sql, const QVariantHash& values = {});
    // The single value of a query (null when it has no row).
    QVariant scalar(store::Connection& connection, const QString& sql, const QVariantHash& values = {});
    int count(store::Connection& connection, const QString& table,
              const QString& where = QStringLiteral("1 = 1"));

    // The pre-sale header of that ID, the line of that item key.
    std::optional<store::Record> header(qint64 id);
    std::optional<store::Record> line(qint64 chave2);
    // Every line, ordered by ID.
    QList<store::Record> lines();
    // The key (PreVendaDorvak) of every line, ascending.
    QList<qint64> lineKeys();
    // The first row of a product table with that code.
    std::optional<store::Record> productIn(store::Connection& connection, const QString& code);
    std::optional<store::Record> personOf(const QString& code);
    std::optional<store::Record> tillClient(qint64 id);

    // Every row of a table as text, ordered by orderBy: for comparing a table
    // before and after a run.
    QStringList snapshot(store::Connection& connection, const QString& table,
                         const QString& orderBy = QStringLiteral("1"));
    // The counter's and the point of sale's tables this step writes.
    QStringList targetsSnapshot();
};

}  // namespace zelvar::presale::testing
