/*
 * Turns profile bytes into an ordered list of sections, each an ordered list of key and value
 * pairs, and answers lookups over it. load reads a file and hands its bytes to parse, which
 * decodes them with decodeAnsiOrUtf8 and walks the lines. The lookups then search those lists
 * front to back, ignoring case, so the first match wins.
 */
#include "store/ini_file.h"

#include <QFile>
#include <QStringDecoder>

namespace zelvar::store {

namespace {

// A value such as 'ab' becomes ab; 'ab" and a lone quote stay unchanged, since both ends must hold
// the same quote and the value needs at least two characters.
QString unquote(const QString& value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

}  // namespace

QString decodeAnsiOrUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        // A byte-order mark survives UTF-8 decoding as U+FEFF and would otherwise stick to the
        // first line.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    QStringDecoder ansi("windows-1252");
    if (ansi.isValid())
        return ansi.decode(bytes);
    // Reached only when the Windows-1252 codec is unavailable.
    return QString::fromLatin1(bytes);
}

IniFile IniFile::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

IniFile IniFile::parse(const QByteArray& bytes) {
    IniFile ini;
    Section* current = nullptr;
    const QString text = decodeAnsiOrUtf8(bytes);
    // Splitting on line feeds alone still handles CRLF files, because the trimmed() below drops
    // the carriage return.
    for (QStringView rawLine : QStringTokenizer(text, u'\n')) {
        const QString line = rawLine.trimmed().toString();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // For "[Main]" close is 5 and mid(1, 4) gives Main; without a closing bracket the rest
            // of the line becomes the name.
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // A repeated section is not read: the profile functions stop at the first.
            current = nullptr;
            if (!ini.section(name)) {
                ini.sections_.append(Section{name, {}});
                current = &ini.sections_.last();
            }
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines before any section, lines inside a repeated section, and lines with no '='
        // or with '=' first, which would give an empty key.
        if (!current || equals <= 0)
            continue;
        current->entries.append(Entry{line.left(equals).trimmed(), unquote(line.mid(equals + 1).trimmed())});
    }
    return ini;
}

const IniFile::Section* IniFile::section(const QString& name) const {
    for (const Section& s : sections_) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

bool IniFile::hasSection(const QString& name) const { return section(name) != nullptr; }

std::optional<QString> IniFile::find(const QString& sectionName, const QString& key) const {
    const Section* s = section(sectionName);
    if (!s)
        return std::nullopt;
    for (const Entry& e : s->entries) {
        if (e.key.compare(key, Qt::CaseInsensitive) == 0)
            return e.value;
    }
    return std::nullopt;
}

QString IniFile::value(const QString& sectionName, const QString& key, const QString& fallback) const {
    return find(sectionName, key).value_or(fallback);
}

QStringList IniFile::sectionNames() const {
    QStringList names;
    for (const Section& s : sections_)
        names.append(s.name);
    return names;
}

}  // namespace zelvar::store
