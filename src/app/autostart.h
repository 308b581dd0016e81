#pragma once

#include <QString>

namespace zelvar::app {

// The automatic start of the program with the desktop session: an XDG
// autostart entry named "Mirvalto" that starts the executable by its full
// path in the installation folder.
class Autostart {
public:
    // The folder of the user's autostart entries ($XDG_CONFIG_HOME/autostart).
    static QString folder();
    // The entry's file.
    static QString entryPath();
    // Writes the entry when it does not exist; an existing one is left as it
    // is, whatever it holds. Throws std::runtime_error with the system's
    // reason when the entry cannot be written.
    static void ensureEntry(const QString& executable, const QString& workingFolder);
};

}  // namespace zelvar::app
