/*
 * Guards for state shared by the whole process: ScopedEnvironment sets or unsets one environment
 * variable and later restores its old value or its absence, and ScopedCurrentDirectory changes the
 * working directory and later changes it back.
 */
#include "support/scoped_environment.h"

#include <QDir>
#include <stdexcept>

namespace zelvar::test {

ScopedEnvironment::ScopedEnvironment(const char* name, const std::optional<QByteArray>& value)
    : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name)) {
    if (value)
        qputenv(name_, *value);
    else
        qunsetenv(name_);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (wasSet_)
        qputenv(name_, previous_);
    else
        qunsetenv(name_);
}

ScopedCurrentDirectory::ScopedCurrentDirectory(const QString& folder) : previous_(QDir::currentPath()) {
    if (!QDir::setCurrent(folder))
        throw std::runtime_error("cannot change to folder " + folder.toStdString());
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
    QDir::setCurrent(previous_);
}

}  // namespace zelvar::test
