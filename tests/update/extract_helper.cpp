// update_extract_helper ARCHIVE FOLDER: unpacks like the version update does,
// so that a test can run the extraction as an unprivileged user. Prints the
// error and exits with 1 on failure.
#include <QCoreApplication>
#include <QTextStream>

#include "update/zip_extractor.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const zelvar::update::IoResult result = zelvar::update::extractArchive(args[1], args[2]);
    if (!result.ok())
        QTextStream(stderr) << result.message() << "\n";
    return result.ok() ? 0 : 1;
}
