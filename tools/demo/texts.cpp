/*
 * Supplies the demo generator with fixed pools of Brazilian retail text and city data. Each pool
 * is a function-local static list, built on the first call and returned by const reference, so
 * every caller shares one instance. overlong is the one function that builds a fresh string on
 * each call. Many entries mix accents, apostrophes, double quotes, backslashes or backquotes, so a
 * generator drawing from them writes those characters into the tables.
 */
#include "demo/texts.h"

namespace zelvar::demo::texts {

const QStringList& firstNames() {
    // A static local is initialised once, on the first call, and C++11 makes that initialisation
    // thread-safe. The returned reference stays valid until the program exits, and every later
    // call returns the same list.
    static const QStringList list{
        QStringLiteral("Ana"),     QStringLiteral("João"),   QStringLiteral("José"),    QStringLiteral("Maria"),
        QStringLiteral("Conceição"), QStringLiteral("Luís"), QStringLiteral("Júlia"),   QStringLiteral("Mônica"),
        QStringLiteral("Ênio"),    QStringLiteral("Açucena"), QStringLiteral("Tânia"),  QStringLiteral("Sérgio")};
    return list;
}

const QStringList& lastNames() {
    static const QStringList list{
        QStringLiteral("D'Ávila"),  QStringLiteral("Souza"),    QStringLiteral("Gonçalves"), QStringLiteral("Araújo"),
        QStringLiteral("O'Neill"),  QStringLiteral("Magalhães"), QStringLiteral("Brandão"),  QStringLiteral("Peçanha"),
        QStringLiteral("Lima"),     QStringLiteral("Simões"),   QStringLiteral("Conrado"),   QStringLiteral("Falcão")};
    return list;
}

const QStringList& garments() {
    static const QStringList list{
        QStringLiteral("Camiseta"), QStringLiteral("Calça"),  QStringLiteral("Blusa"),  QStringLiteral("Bermuda"),
        QStringLiteral("Saia"),     QStringLiteral("Vestido"), QStringLiteral("Jaqueta"), QStringLiteral("Meia"),
        QStringLiteral("Boné"),     QStringLiteral("Polpa de Açaí"), QStringLiteral("Cinto"), QStringLiteral("Sandália")};
    return list;
}

const QStringList& qualities() {
    static const QStringList list{
        QStringLiteral("Verão"),   QStringLiteral("Inverno"), QStringLiteral("Algodão"), QStringLiteral("Jeans"),
        QStringLiteral("Estampada"), QStringLiteral("Lisa"), QStringLiteral("Açaí"),    QStringLiteral("Infantil"),
        QStringLiteral("Tamanho G"), QStringLiteral("Coleção 2018")};
    return list;
}

// The C++ escapes leave single characters at run time. For example, the second entry is stored as
// Bermuda C:\Moda\Praia with one backslash before each folder name, and the first holds both a
// double-quoted word and an apostrophe.
const QStringList& awkwardDescriptions() {
    static const QStringList list{
        QStringLiteral("Camiseta \"Premium\" D'Ávila"),
        QStringLiteral("Bermuda C:\\Moda\\Praia"),
        QStringLiteral("Saia `Verão` `2018`"),
        QStringLiteral("Calça 100% algodão 'slim' \"fit\""),
        QStringLiteral("Boné O'Neill \\ aba reta `novo`"),
        QStringLiteral("Açaí \"tradicional\" 1 kg"),
    };
    return list;
}

const QStringList& streets() {
    static const QStringList list{
        QStringLiteral("Rua das Flores"),       QStringLiteral("Av. Paulista"),
        QStringLiteral("Rua XV de Novembro"),   QStringLiteral("Travessa D'Ajuda"),
        QStringLiteral("Rua \"Oscar Freire\""), QStringLiteral("Av. Afonso Pena"),
        QStringLiteral("Rua São João"),         QStringLiteral("Alameda Santos")};
    return list;
}

const QStringList& districts() {
    static const QStringList list{QStringLiteral("Centro"), QStringLiteral("Jardim Paulista"),
                                  QStringLiteral("Vila Mariana"), QStringLiteral("Savassi"),
                                  QStringLiteral("Boa Viagem"), QStringLiteral("Batel"),
                                  QStringLiteral("Moinhos de Vento"), QStringLiteral("Umarizal")};
    return list;
}

// UN fills two of the eight slots, so a pick by uniform index returns it twice as often as any
// other unit.
const QStringList& units() {
    // "Peça" and "Unidade" match a unit's description, "PAR" matches no unit.
    static const QStringList list{QStringLiteral("UN"),   QStringLiteral("UN"),      QStringLiteral("PC"),
                                  QStringLiteral("KG"),   QStringLiteral("Peça"),    QStringLiteral("Unidade"),
                                  QStringLiteral("CX"),   QStringLiteral("PAR")};
    return list;
}

// Every entry here is an eight-digit string, kept as text rather than as a number.
const QStringList& ncmCodes() {
    static const QStringList list{QStringLiteral("61091000"), QStringLiteral("62034200"), QStringLiteral("62046200"),
                                  QStringLiteral("61046200"), QStringLiteral("64039990"), QStringLiteral("20089900"),
                                  QStringLiteral("42022200"), QStringLiteral("65050090")};
    return list;
}

const QStringList& taxSituations() {
    static const QStringList list{QStringLiteral("000"), QStringLiteral("000"), QStringLiteral("060"),
                                  QStringLiteral("500"), QStringLiteral("0601"), QStringLiteral("010"),
                                  QStringLiteral("020"), QStringLiteral("040")};
    return list;
}

// Each brace group fills a City by aggregate initialisation in declaration order: name, then uf,
// then ibge.
const QList<City>& cities() {
    static const QList<City> list{
        {QStringLiteral("São Paulo"), QStringLiteral("SP"), QStringLiteral("3550308")},
        {QStringLiteral("Rio de Janeiro"), QStringLiteral("RJ"), QStringLiteral("3304557")},
        {QStringLiteral("Belo Horizonte"), QStringLiteral("MG"), QStringLiteral("3106200")},
        {QStringLiteral("Curitiba"), QStringLiteral("PR"), QStringLiteral("4106902")},
        {QStringLiteral("Porto Alegre"), QStringLiteral("RS"), QStringLiteral("4314902")},
        {QStringLiteral("Goiânia"), QStringLiteral("GO"), QStringLiteral("5208707")},
        {QStringLiteral("Belém"), QStringLiteral("PA"), QStringLiteral("1501402")},
    };
    return list;
}

// The start text is kept as the prefix, and the result is never shorter than 320 UTF-16 units.
QString overlong(const QString& start) {
    QString text = start;
    // The appended suffix is 43 characters, all in the BMP. From an empty start, seven appends
    // reach 301, which is still under 320, and the eighth reaches 344. A start already at 320 or
    // more is returned unchanged.
    while (text.size() < 320)
        text += QStringLiteral(" — descrição estendida com acentuação çãõéí");
    return text;
}

}  // namespace zelvar::demo::texts
