// The main of the test programs: Qt's SQL drivers are plugins, which need an
// application object; numbers and dates must not follow the machine's locale.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <clocale>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::setlocale(LC_ALL, "C");
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    return RUN_ALL_TESTS();
}
