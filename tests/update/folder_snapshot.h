#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <map>
#include <string>

namespace zelvar::test {

// Every file and folder under a folder (hidden ones too) with its content,
// to show that a failed unpacking left the folder as it was.
inline std::map<QString, QByteArray> snapshot(const QString& folder) {
    std::map<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const bool isFile = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
        entries[base.relativeFilePath(path)] = isFile ? file.readAll() : QByteArray("<pasta>");
    }
    return entries;
}

// The paths whose presence or content differ between two snapshots, empty
// when they match: a failure names them rather than printing both whole.
inline std::string folderDifferences(const std::map<QString, QByteArray>& expected,
                                     const std::map<QString, QByteArray>& actual) {
    std::string differences;
    for (const auto& [path, content] : expected) {
        const auto found = actual.find(path);
        if (found == actual.end())
            differences += " missing: " + path.toStdString();
        else if (found->second != content)
            differences += " changed: " + path.toStdString();
    }
    for (const auto& [path, content] : actual) {
        if (!expected.count(path))
            differences += " added: " + path.toStdString();
    }
    return differences;
}

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& content) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
}

}  // namespace zelvar::test
