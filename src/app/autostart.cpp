/*
 * Writes an XDG desktop entry into the user's autostart folder so the session starts the
 * executable; the Exec value is escaped at two levels, and the file goes through QSaveFile and is
 * never overwritten.
 */
#include "app/autostart.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

namespace zelvar::app {

namespace {

// Quotes an argument of the Exec key as desktop entries require.
QString execArgument(const QString& path) {
    QString escaped;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    // Example: a\b"c becomes a\\b\"c in the loop and a\\\\b\\"c here, since the key's string
    // decoding strips one level before the Exec quoting rules apply.
    escaped.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));  // the key's own escaping level
    return u'"' + escaped + u'"';
}

QByteArray entryText(const QString& executable, const QString& workingFolder) {
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Mirvalto\n");
    text += QStringLiteral("Exec=") + execArgument(executable) + u'\n';
    if (!workingFolder.isEmpty())
        text += QStringLiteral("Path=") + workingFolder + u'\n';
    text += QStringLiteral("Terminal=false\nX-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

}  // namespace

QString Autostart::folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString Autostart::entryPath() { return folder() + QStringLiteral("/Mirvalto.desktop"); }

void Autostart::ensureEntry(const QString& executable, const QString& workingFolder) {
    if (QFileInfo::exists(entryPath()))
        return;
    if (!QDir().mkpath(folder()))
        throw std::runtime_error(QStringLiteral("não foi possível criar a pasta %1").arg(folder()).toStdString());
    QSaveFile file(entryPath());
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves no partial entry.
    if (!file.open(QIODevice::WriteOnly) || file.write(entryText(executable, workingFolder)) < 0 || !file.commit()) {
        throw std::runtime_error(
            QStringLiteral("não foi possível gravar %1: %2").arg(entryPath(), file.errorString()).toStdString());
    }
}

}  // namespace zelvar::app
