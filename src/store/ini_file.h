#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace zelvar::store {

// A read-only INI file read by the rules of the Windows private-profile functions:
// section and key names match without regard to letter case, the first section and
// the first key of a name win, values are trimmed and a value wrapped in a pair of
// matching quotes loses them; values themselves are returned exactly as written.
// Lines that start with ';' are comments. A file in UTF-8 (with or without BOM) and
// one in Windows-1252 both read right.
class IniFile {
public:
    // Reads the file; a missing or unreadable file gives an empty profile.
    static IniFile load(const QString& path);
    // Parses profile text already in memory (raw bytes, any of the two encodings).
    static IniFile parse(const QByteArray& bytes);

    bool isEmpty() const { return sections_.isEmpty(); }
    bool hasSection(const QString& section) const;

    // The value of a key, or nothing when the section or the key is absent.
    std::optional<QString> find(const QString& section, const QString& key) const;
    // The value of a key, or fallback when the section or the key is absent.
    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;

    // Names of the sections in file order (first occurrence of each).
    QStringList sectionNames() const;

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };
    const Section* section(const QString& name) const;

    QList<Section> sections_;
};

// Decodes bytes as UTF-8 when they are valid UTF-8, otherwise as Windows-1252.
QString decodeAnsiOrUtf8(const QByteArray& bytes);

}  // namespace zelvar::store
