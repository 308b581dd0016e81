#pragma once

#include <QString>

#include "update/ftp_client.h"
#include "update/io_result.h"
#include "update/update_options.h"

namespace zelvar::update {

// How a run of the download procedure ended.
enum class UpdateEnd {
    Unpacked,        // the package was unpacked: the update program may start
    NoConnection,    // both connection attempts failed
    InvalidSystem,   // Sistema is "Inválido": nothing was downloaded
    DownloadFailed,  // the package could not be downloaded
    Failed,          // unpacking (or clearing the folder) failed
};

struct UpdateReport {
    UpdateEnd end = UpdateEnd::Failed;
    // What the user is shown: one of the fixed messages, or the error of a
    // failed unpacking. Empty after Unpacked.
    QString message;
    // The underlying error (of the FTP client, the file system), for a closer look.
    QString detail;
};

// The download procedure of the version update, without a window: it
// connects to the update server, downloads the package into the program's
// folder and unpacks it there. The window shows its progress and messages
// and starts the update program.
class VersionUpdate {
public:
    static const QString kConnectionMessage;
    // No server, or one that is not host[:port], in Tamborel.ini.
    static const QString kNotConfiguredMessage;
    static const QString kInvalidSystemMessage;
    static const QString kDownloadMessage;
    static const QString kPackageFile;      // the package, in the program's folder
    static const QString kUpdateProgram;    // the update program, in the program's folder
    static const QString kRemotePackage;    // the package's path on the server
    static const QString kSignatureSuffix;  // the package's signature: its name and this
    static const QString kUser;
    static const QString kPassword;

    // programFolder: where the package is written, unpacked and deleted, and
    // where the update program is started. sistema: Sistema of Tamborel.ini.
    // servidor: the update server, "host" or "host:port" (none configured is
    // a connection failure). options: the signature key, the CA and the limits.
    VersionUpdate(QString programFolder, QString sistema, QString servidor, UpdateOptions options = {});

    // Runs the procedure: connects (twice at most), checks Sistema, deletes a
    // stale update program, downloads the package (and, with a public key
    // configured, its signature, which must verify), unpacks it, disconnects
    // and deletes the package. onBlock is called, on the calling thread, for
    // each block received. The package is deleted on every way out, so none
    // is left behind; a package that is too large, unsigned, refused or
    // corrupted, or whose installation fails part-way, leaves the folder's
    // other files as they were, without an update program. A full disk is
    // reported as such ("Espaço insuficiente em disco ...").
    UpdateReport run(const FtpClient::BlockReceived& onBlock) const;

    // Starts the update program of programFolder in that folder, without
    // waiting for it; its name matches whatever its letter case. Fails,
    // starting nothing, when it is missing.
    static IoResult startUpdateProgram(const QString& programFolder);

private:
    IoResult connectTwice(FtpClient& ftp) const;
    UpdateReport downloadAndUnpack(FtpClient& ftp, const FtpClient::BlockReceived& onBlock) const;
    IoResult checkSignature(FtpClient& ftp, const QString& package) const;
    IoResult removeStaleUpdatePrograms() const;

    QString folder_;
    QString sistema_;
    QString servidor_;
    UpdateOptions options_;
};

}  // namespace zelvar::update
