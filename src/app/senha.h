#pragma once

#include <QString>

namespace zelvar::app {

// Turns the stored password text into the password. The text is a run of
// three-character groups, each the decimal code of one character in the
// Windows ANSI code page; a trailing single character is ignored and a
// trailing pair is read as a group. Throws std::invalid_argument naming the
// group when a group is not a decimal number.
QString DescriptografarSenha(const QString& coded);

}  // namespace zelvar::app
