// A second writer of the same folder, for the tests: takes the folder's
// write lock, says "held" on its output and keeps it until its input ends.

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

#include "store/error.h"
#include "store/paradox/folder_lock.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: paradox_folder_holder FOLDER\n";
        return 2;
    }
    try {
        zelvar::store::paradox::FolderWriteLock lock(QString::fromLocal8Bit(argv[1]));
        std::cout << "held" << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
        }
    } catch (const zelvar::store::DbError& e) {
        std::cerr << e.message().toStdString() << '\n';
        return 1;
    }
    return 0;
}
