/*
 * Checks DescriptografarSenha, which reads the coded text three characters at a time, each group a
 * decimal code whose low eight bits become one character. A trailing one-character group is
 * ignored, a two-character one is read, and a group that is not a number throws invalid_argument.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/senha.h"

namespace zelvar::app {
namespace {

struct SenhaCase {
    const char* name;
    QString coded;
    QString expected;
};

// For example 09709899 splits into 097, 098 and 99, giving a, b and c.
TEST(DescriptografarSenha, ReadsThreeDigitGroups) {
    const SenhaCase cases[] = {
        {"two groups", QStringLiteral("097098"), QStringLiteral("ab")},
        {"seventh character ignored", QStringLiteral("0970989"), QStringLiteral("ab")},
        {"last group of two digits", QStringLiteral("09709899"), QStringLiteral("abc")},
        {"empty", QString(), QString()},
        {"one character", QStringLiteral("9"), QString()},
        {"low eight bits", QStringLiteral("353"), QStringLiteral("a")},  // 353 = 256 + 97
        {"ansi code page", QStringLiteral("227231"), QStringLiteral("ãç")},
        {"leading blank", QStringLiteral(" 97"), QStringLiteral("a")},
    };
    for (const SenhaCase& c : cases)
        EXPECT_EQ(DescriptografarSenha(c.coded), c.expected) << c.name;
}

TEST(DescriptografarSenha, RejectsAGroupThatIsNotANumber) {
    // Vazio fails at its first group, and 09 098 fails because its first group ends in a blank,
    // though a blank before the digits is accepted.
    for (const QString& coded : {QStringLiteral("09a098"), QStringLiteral("Vazio"), QStringLiteral("09 098")}) {
        try {
            DescriptografarSenha(coded);
            ADD_FAILURE() << "accepted " << coded.toStdString();
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("não é um valor inteiro válido"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace zelvar::app
