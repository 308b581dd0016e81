// The installation's lock: one holder at a time, released when the holder
// goes away however it goes.
#include "store/instance_lock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "store_test_helpers.h"
#include "support/scratch_databases.h"

namespace zelvar::test {
namespace {

store::LockAttempt lockThrough(store::Connection& pointOfSale) {
    store::ConnectionUse use(pointOfSale);
    return pointOfSale.dialect().lockInstallation(pointOfSale);
}

class InstanceLockTest : public EngineTest {};

TEST_P(InstanceLockTest, OneHolderAtATimeAndTheOthersLearnWhoHoldsIt) {
    std::unique_ptr<store::Connection> otherProgram = scratch().paf().twin();
    store::LockAttempt first = lockThrough(scratch().paf());
    ASSERT_NE(first.lock, nullptr);
    EXPECT_TRUE(first.lock->held());

    store::LockAttempt second = lockThrough(*otherProgram);
    EXPECT_EQ(second.lock, nullptr);
    EXPECT_FALSE(second.holder.isEmpty());
    if (!test::traits(engine()).hasServerConnections) {  // a file lock names its process
        EXPECT_TRUE(second.holder.contains(QString::number(QCoreApplication::applicationPid())))
            << second.holder.toStdString();
    }

    first.lock.reset();
    store::LockAttempt third = lockThrough(*otherProgram);
    EXPECT_NE(third.lock, nullptr) << "released with its holder";
}

// A holder whose session the server ends (a process killed, a network gone)
// frees the installation, and knows it no longer holds it.
TEST_P(InstanceLockTest, ALockWhoseSessionEndsIsFreeAgain) {
    if (!test::traits(engine()).hasServerConnections)
        GTEST_SKIP() << "a file lock ends only with its process";
    store::LockAttempt first = lockThrough(scratch().paf());
    ASSERT_NE(first.lock, nullptr);
    const QList<qint64> holder =
        integers(scratch().paf(), QStringLiteral("SELECT IS_USED_LOCK(CONCAT('zelvar.', DATABASE()))"));
    ASSERT_EQ(holder.size(), 1);
    run(scratch().paf(), QStringLiteral("KILL CONNECTION %1").arg(holder.first()));

    EXPECT_FALSE(first.lock->held());
    std::unique_ptr<store::Connection> otherProgram = scratch().paf().twin();
    EXPECT_NE(lockThrough(*otherProgram).lock, nullptr);
}

ZELVAR_INSTANTIATE_FOR_ENGINES(InstanceLockTest);

}  // namespace
}  // namespace zelvar::test
