// update_ftp_server: serves the good test package from a vsftpd on 127.0.0.1
// for the desktop session test. Prints the server as "127.0.0.1:port" on its
// own line, then runs until SIGTERM or SIGINT, and cleans up before it ends.
#include <signal.h>

#include <QCoreApplication>
#include <cstdio>
#include <exception>

#include "update/ftp_test_server.h"
#include "update/test_packages.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // taken by sigwait, so the server is stopped cleanly
    try {
        const zelvar::test::FtpTestServer server;
        server.put(QStringLiteral("/tamborel2/Web/Download/AtualizarVersaoZelvar.zip"), zelvar::test::goodPackage());
        std::printf("%s\n", server.servidor().toUtf8().constData());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stop, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "update_ftp_server: %s\n", e.what());
        return 1;
    }
    return 0;
}
