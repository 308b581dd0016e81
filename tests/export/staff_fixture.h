#pragma once

#include "export_fixture.h"

namespace zelvar::exporting::testing {

// The installation's staff tables as the users and sellers steps find them
// after start-up (the operators' and employees' stamp columns added), with
// helpers to write and read their rows.
class StaffExportTest : public ExportTest {
protected:
    void SetUp() override;

    void addUser(const QString& nome, const QString& senha, const QString& administrador,
                 const QVariant& vendedorCRM, const QVariant& sincronizacao);
    void addSeller(const QString& vendedor, const QString& nome, const QVariantHash& overrides = {});
    void addEmployee(int id, const QString& nome, const QVariant& telefone,
                     const QVariantHash& overrides = {});
    void addOperator(int id, int employeeId, const QString& login, const QVariant& stamp);
    void addCounterUser(int id, const QString& login);

    // Rows of the targets in ID order.
    QList<store::Record> employees();
    QList<store::Record> operators();
    QList<store::Record> counterUsers();
    // The employee, operator or counter user of that ID.
    store::Record employee(int id);
    store::Record operatorRow(int id);
    store::Record counterUser(int id);

    // The statements of a log that write (neither reads nor transaction
    // boundaries).
    static QStringList writes(const StatementLog& log);
};

}  // namespace zelvar::exporting::testing
