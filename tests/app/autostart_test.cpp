/*
 * Tests Autostart's desktop entry in a throwaway configuration folder. SetUp points
 * XDG_CONFIG_HOME at dir_ and TearDown puts back the previous value, so each test writes under its
 * own temporary directory. The cases cover writing a missing entry with the executable's quoted
 * path, leaving an existing entry on a second call, and throwing when a file blocks the autostart
 * folder.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/autostart.h"

namespace zelvar::app {
namespace {

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", previous_); }

    // Gives an empty string for a missing file, so a content check fails rather than the test
    // stopping.
    static QString read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir dir_;
    QByteArray previous_;
};

TEST_F(AutostartTest, WritesTheEntryWithTheFullPathWhenMissing) {
    Autostart::ensureEntry(QStringLiteral("/opt/Zel var/zelvar"), QStringLiteral("/opt/Zel var"));
    EXPECT_EQ(Autostart::entryPath(), dir_.filePath(QStringLiteral("autostart/Mirvalto.desktop")));
    const QString text = read(Autostart::entryPath());
    EXPECT_TRUE(text.contains(QStringLiteral("Name=Mirvalto\n")));
    // The path has a space, so Exec must quote it, while Path is expected unquoted.
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/Zel var/zelvar\"\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Path=/opt/Zel var\n")));
}

TEST_F(AutostartTest, LeavesAnExistingEntryAsItIs) {
    Autostart::ensureEntry(QStringLiteral("/old/place/zelvar"), QStringLiteral("/old/place"));
    // The second call names another place; the first place must still be in the entry.
    Autostart::ensureEntry(QStringLiteral("/new/place/zelvar"), QStringLiteral("/new/place"));
    EXPECT_TRUE(read(Autostart::entryPath()).contains(QStringLiteral("/old/place/zelvar")));
}

TEST_F(AutostartTest, FailsWithTheReasonWhenTheFolderCannotBeMade) {
    QFile blocker(dir_.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    EXPECT_THROW(Autostart::ensureEntry(QStringLiteral("/x/zelvar"), QStringLiteral("/x")), std::runtime_error);
}

}  // namespace
}  // namespace zelvar::app
