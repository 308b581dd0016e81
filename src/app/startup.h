#pragma once

#include <QString>
#include <functional>

#include "app/app_state.h"

namespace zelvar::app {

// The password SYSDBA logs in with to a Firebird back office whose alias gives none.
inline constexpr const char* kFirebirdBackOfficePassword = "tollbrisk";

// What start-up shows and asks of the user interface. The tray program shows
// modal boxes; the headless modes write to standard error.
class StartupUi {
public:
    virtual ~StartupUi() = default;
    // A start-up message box (text, two CR LF, "Erro: ", the error).
    virtual void showMessage(const QString& text) = 0;
    // The standard error box, for an unexpected error (text ready to show).
    virtual void showError(const QString& text) = 0;
    // A message of the daily summaries import: shown as a start-up message,
    // but one that must not hold up the cycle while it waits to be read.
    virtual void showSummariesMessage(const QString& text) { showMessage(text); }
    // Something the installation should mend that stops nothing (a password
    // file others can read); on standard error unless the interface says otherwise.
    virtual void showWarning(const QString& text);
    // The counter opened: its buttons come alive.
    virtual void enableCounterButtons() = 0;
    // Start-up reached the point where the window stays hidden.
    virtual void keepWindowHidden() = 0;
    virtual void addTrayIcon() = 0;
};

// How start-up ended.
struct StartupOutcome {
    int messagesShown = 0;         // database and autostart messages
    bool unexpectedError = false;  // an error escaped and the remaining steps were skipped
    bool windowHidden = false;     // start-up got as far as hiding the window
    bool lockedOut = false;        // another synchronizer holds the installation: this one must end
    int warnings = 0;              // warnings shown; they fail nothing
};

// The start-up sequence: autostart entry, configuration, the four
// connections with their availability flags, the installation number, the
// schema upgrade, the tray icon and, last, the daily summaries import.
class StartUp {
public:
    StartUp(AppState& state, StartupUi& ui);

    // Where Tamborel.ini is read (default: the current directory's).
    void setConfigurationPath(const QString& path) { configurationPath_ = path; }
    // The executable the autostart entry starts.
    void setExecutablePath(const QString& path) { executablePath_ = path; }
    // Only the tray program starts with the desktop session; the modes run
    // as services write no autostart entry.
    void setRegistersAutostart(bool registers) { registersAutostart_ = registers; }
    // Takes the installation's lock once the point of sale opened, and ends
    // start-up when another synchronizer holds it.
    void setHoldsInstallation(bool holds) { holdsInstallation_ = holds; }
    // Runs once, last, when the back office opened.
    void setDailySummariesImport(std::function<void()> import) { dailySummaries_ = std::move(import); }

    StartupOutcome run();
    // Only what reading the databases needs: the configuration, the four
    // connections and the installation number. No autostart entry, no lock,
    // no schema change, no summaries import: nothing is written.
    StartupOutcome openForReading();

    // The first message lines of start-up, exactly as shown.
    static const QString kAutostartMessage;
    static const QString kBackOfficeMessage;
    static const QString kPointOfSaleMessage;
    static const QString kCounterMessage;
    // A start-up message: text, two CR LF pairs, "Erro: " and the error.
    static QString message(const QString& text, const QString& error);

private:
    void registerAutostart();
    void openDatabases();
    void readConfiguration();
    void warnOfExposedSecrets(const QString& configurationPath);
    void configureBackOffice();
    void openOrClear(store::Connection& connection, bool& flag, const QString& text);
    QString explained(const store::Connection& connection, const QString& error) const;
    // What to write in the alias file when the back office's alias is missing.
    QString missingAliasHint(const store::Connection& connection) const;
    void upgradeSchemas();
    bool lockedOutByAnotherSynchronizer();

    AppState& state_;
    StartupUi& ui_;
    StartupOutcome outcome_;
    QString configurationPath_;
    QString executablePath_;
    QString missingConfiguration_;  // where Tamborel.ini was looked for, when it was not found
    std::function<void()> dailySummaries_;
    bool registersAutostart_ = true;
    bool holdsInstallation_ = false;
};

}  // namespace zelvar::app
