/*
 * Makes a Firebird database file with a unique name by running the server script fixed at build
 * time, and deletes that file when the object is destroyed. unavailable() checks the same two
 * environment variables the constructor needs, so a test can skip before it constructs one instead
 * of catching the exception. serverName() joins the port and the file into a SERVER NAME value.
 */
#include "support/firebird_database.h"

#include <QFile>
#include <QProcess>
#include <QUuid>
#include <stdexcept>

namespace zelvar::test {

QString FirebirdDatabase::unavailable() {
    if (qEnvironmentVariable("ZELVAR_TEST_FIREBIRD_PORT").isEmpty() ||
        qEnvironmentVariable("ZELVAR_TEST_FIREBIRD_DIR").isEmpty())
        return QStringLiteral(
            "ZELVAR_TEST_FIREBIRD_PORT or ZELVAR_TEST_FIREBIRD_DIR is not set: no Firebird server");
    return {};
}

FirebirdDatabase::FirebirdDatabase() : port_(qEnvironmentVariable("ZELVAR_TEST_FIREBIRD_PORT")) {
    const QString serverDir = qEnvironmentVariable("ZELVAR_TEST_FIREBIRD_DIR");
    if (port_.isEmpty() || serverDir.isEmpty())
        throw std::runtime_error(unavailable().toStdString());
    // The name uses the first 16 hex digits of a new UUID, so tests that run at the same time in
    // the same server folder do not overwrite each other's file.
    file_ = QStringLiteral("%1/t-%2.fdb").arg(serverDir, QUuid::createUuid().toString(QUuid::Id128).left(16));
    QProcess create;
    create.start(QStringLiteral(ZELVAR_FIREBIRD_SERVER_SCRIPT),
                 {QStringLiteral("create"), serverDir, port_, file_});
    // The call fails if the script is still running after 60 seconds, if it crashes, or if it
    // exits with a non-zero code. The exception carries the script's standard error.
    if (!create.waitForFinished(60000) || create.exitStatus() != QProcess::NormalExit ||
        create.exitCode() != 0) {
        throw std::runtime_error("cannot create " + file_.toStdString() + ": " +
                                 create.readAllStandardError().toStdString());
    }
}

FirebirdDatabase::~FirebirdDatabase() {
    QFile::remove(file_);
}

QString FirebirdDatabase::serverName() const {
    return QStringLiteral("127.0.0.1/%1:%2").arg(port_, file_);
}

}  // namespace zelvar::test
