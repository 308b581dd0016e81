#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariantList>
#include <utility>

#include "store/connection.h"
#include "store/dialect.h"

namespace zelvar::store {

// Rows for one table gathered in a private temporary file and handed to the
// engine's bulk loader in one statement (on MariaDB, LOAD DATA LOCAL INFILE).
// Values travel as data in the file, never as statement text. For loads of
// thousands of rows, where binding every value costs more than the server's
// own work.
//
// The server takes such a load as if told to ignore problems (it cannot stop
// the client half-way), so load() checks what it did: every row taken and no
// value changed, or it throws.
class BulkLoad {
public:
    // A column that takes the same program literal in every row ("'T'").
    using Constant = std::pair<QString, QString>;

    // Whether rows can be loaded into table through this connection: the
    // engine has a bulk loader and both sides allow it (a server may refuse
    // client files). Asked of the server once per opening of the connection.
    static bool available(Connection& connection, const QString& table);

    // Removes the files that loads of this user's processes left behind when
    // the process died (a kill during a load); files of live processes stay.
    // Files of earlier versions, named without the process id, go when no
    // process holds them open.
    // Runs by itself once per process, at the first check or load. Returns
    // how many files went.
    static int removeLeftovers();

    // table: as the connection names it ("Produto", "mini.Produto");
    // columns: those each row gives, in order. Throws DbError(Connection)
    // when the temporary file cannot be made.
    BulkLoad(Connection& connection, QString table, QStringList columns, QList<Constant> constants = {});
    BulkLoad(const BulkLoad&) = delete;
    BulkLoad& operator=(const BulkLoad&) = delete;

    // Adds one row, one value per column, as it is to be stored (texts already
    // cut to their columns). Throws DbError(Data) for a value of a kind the
    // file cannot carry.
    void add(const QVariantList& values);
    qint64 rows() const { return rows_; }

    // Loads the rows gathered so far; the next row starts the file again
    // (after a failure, the file starts again at once). Throws DbError when
    // the engine refuses the load, takes fewer rows than given (a duplicate
    // key) or warns of a value it changed.
    void load();

    // The rows the last load took, kept in the file until the next add();
    // 0 when there are none (nothing loaded, or rows added since).
    qint64 reloadableRows() const { return reloadable_; }
    // Loads the rows of the last load again, into another table: one entry
    // of fields per column of this load, and that table's own constants.
    // Checked as load() is. Returns false, loading nothing, when no rows are
    // kept or the engine cannot load a file so. Throws DbError.
    bool reload(const QString& table, const QList<Dialect::ReloadField>& fields,
                const QList<Constant>& constants);

private:
    void writeOut();
    void restart();
    QString statement() const;
    void loadChecked(const QString& sql, const QString& table, qint64 given);

    Connection& connection_;
    QString table_;
    QStringList columns_;
    QList<Constant> constants_;
    QTemporaryFile file_;
    QByteArray buffer_;
    qint64 rows_ = 0;
    qint64 reloadable_ = 0;  // rows of the last load still in the file
};

}  // namespace zelvar::store
