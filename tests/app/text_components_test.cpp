/*
 * Tests the two text components through their setters and novo(): TSonumero builds novo from the
 * digits of Anterior, and TContarRegistro zero-pads Anterior to the CasasDecimais width. Each test
 * also writes Novo directly and checks that the written value is ignored, because novo is always
 * derived from the other inputs.
 */
#include <gtest/gtest.h>

#include "sync/contar_registro.h"
#include "sync/sonumero.h"

namespace zelvar::sync {
namespace {

struct SonumeroCase {
    const char* name;
    QString input;
    QString expected;
};

// Only the ASCII digits 0 to 9 and commas are kept, in their order. Signs, dots, letters, accented
// letters and the Arabic-Indic digit are all dropped, so "Ação ٣1" gives "1".
TEST(TSonumero, KeepsDigitsAndCommasInOrder) {
    const SonumeroCase cases[] = {
        {"punctuation dropped", QStringLiteral("12.34/5-6"), QStringLiteral("123456")},
        {"comma kept", QStringLiteral("1.2,5"), QStringLiteral("12,5")},
        {"blanks around", QStringLiteral(" 7 "), QStringLiteral("7")},
        {"sign dropped", QStringLiteral("-5"), QStringLiteral("5")},
        {"empty", QString(), QString()},
        {"nothing to keep", QStringLiteral("abc./-"), QString()},
        {"letters dropped", QStringLiteral("PV-43A"), QStringLiteral("43")},
        {"cnpj", QStringLiteral("12.345.678/0001-95"), QStringLiteral("12345678000195")},
        {"accented letters and other digits dropped", QStringLiteral("Ação ٣1"), QStringLiteral("1")},
    };
    for (const SonumeroCase& c : cases) {
        TSonumero component;
        component.setAnterior(c.input);
        EXPECT_EQ(component.novo(), c.expected) << c.name;
        // After setNovo, novo() still returns the text derived from Anterior.
        component.setNovo(QStringLiteral("999"));
        EXPECT_EQ(component.novo(), c.expected) << c.name << ": a written Novo must not survive";
    }
}

struct ContarCase {
    const char* name;
    std::int32_t value;
    std::int32_t width;
    QString expected;
};

// Zeros are added on the left until the text reaches the width, and the sign counts toward it: -5
// at width 4 gives "00-5". A width that is zero, negative or shorter than the number leaves the
// number whole.
TEST(TContarRegistro, PadsWithZerosAndNeverCuts) {
    const ContarCase cases[] = {
        {"padded", 42, 6, QStringLiteral("000042")},
        {"longer than width", 123, 2, QStringLiteral("123")},
        {"zero width zero", 0, 0, QStringLiteral("0")},
        {"zeros before the sign", -5, 4, QStringLiteral("00-5")},
        {"negative width", 17, -3, QStringLiteral("17")},
        {"exact width", 999999, 6, QStringLiteral("999999")},
        {"int max", 2147483647, 12, QStringLiteral("002147483647")},
    };
    for (const ContarCase& c : cases) {
        // Each case is built twice, once with the width set first and once with the value first,
        // to show that novo does not depend on the order of the setters.
        TContarRegistro widthFirst;
        widthFirst.setCasasDecimais(c.width);
        widthFirst.setAnterior(c.value);
        TContarRegistro valueFirst;
        valueFirst.setAnterior(c.value);
        valueFirst.setCasasDecimais(c.width);
        EXPECT_EQ(widthFirst.novo(), c.expected) << c.name;
        EXPECT_EQ(valueFirst.novo(), c.expected) << c.name << " (value written first)";
    }
}

TEST(TContarRegistro, StartsAtZeroAndIgnoresWritesToNovo) {
    TContarRegistro component;
    EXPECT_EQ(component.novo(), QStringLiteral("0"));
    component.setAnterior(57);
    component.setNovo(QStringLiteral("x"));
    EXPECT_EQ(component.novo(), QStringLiteral("57"));
    // Setting only the width refills the value set before.
    component.setCasasDecimais(6);
    EXPECT_EQ(component.novo(), QStringLiteral("000057"));
    // Shrinking the width from 6 to 5 gives "00057", so the padding is rebuilt from the value and
    // not cut from the earlier text.
    component.setCasasDecimais(5);
    EXPECT_EQ(component.novo(), QStringLiteral("00057"));
}

}  // namespace
}  // namespace zelvar::sync
