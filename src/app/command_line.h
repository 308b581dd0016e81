#pragma once

#include <QString>
#include <QStringList>

namespace zelvar::app {

// What the command line asks for.
struct CommandLine {
    enum class Mode { Tray, Once, Headless, Update, Demo, Table, Audit, Help, Version, Invalid };
    Mode mode = Mode::Tray;
    QString demoFolder;            // Demo: where the installation goes
    QString error;                 // Invalid: what is wrong, for standard error
    bool verbose = false;          // Once, Headless: a line for every step, even one that moved nothing
    QString tableFile{};           // Table: the .DB file to print
    bool paradoxDemo{};            // Demo: the back office a folder of Paradox tables
    QString firebirdBackOffice{};  // Demo: the back office's Firebird database (host[/port]:file), if any
    bool json{};                   // Audit: the findings as JSON
    bool dryRun{};                 // Once: the cycle simulated, nothing written
};

// Reads the arguments that follow the program's name.
CommandLine parseCommandLine(const QStringList& arguments);

// The help text of --help (the first line is the usage line).
QString helpText();

}  // namespace zelvar::app
