#include "app/senha.h"

#include <QStringDecoder>
#include <stdexcept>

namespace zelvar::app {

namespace {

// Reads a group as the old runtime's integer conversion does: leading blanks
// and a sign are allowed, nothing else.
int groupValue(const QString& group) {
    bool ok = false;
    QString digits = group;
    while (digits.startsWith(u' '))
        digits.remove(0, 1);
    const int value = digits.toInt(&ok, 10);
    if (!ok || digits.isEmpty() || digits.back() == u' ') {
        throw std::invalid_argument(
            QStringLiteral("'%1' não é um valor inteiro válido").arg(group).toStdString());
    }
    return value;
}

}  // namespace

QString DescriptografarSenha(const QString& coded) {
    QByteArray bytes;
    for (qsizetype position = 0; position < coded.size() - 1; position += 3)
        bytes.append(static_cast<char>(groupValue(coded.mid(position, 3)) & 0xFF));
    QStringDecoder ansi("windows-1252");
    return ansi.isValid() ? ansi.decode(bytes) : QString::fromLatin1(bytes);
}

}  // namespace zelvar::app
