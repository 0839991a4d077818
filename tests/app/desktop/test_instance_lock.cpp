/*
 * Checks that one desktop::InstanceLock at a time can hold a data directory, and that the
 * directory is free again once the holder is destroyed or its process ends.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/desktop/InstanceLock.h"

namespace {

namespace fs = std::filesystem;

class InstanceLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name together give each test a directory of its own.
        dir = fs::temp_directory_path() /
              ("vk-lock-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(InstanceLockTest, ASecondCopyIsRefusedUntilTheFirstEndsHoweverItEnds) {
    auto first = std::make_unique<desktop::InstanceLock>(dir.string());
    ASSERT_TRUE(first->held()) << first->why();
    // The added slash spells the same directory differently and must not get round the lock.
    desktop::InstanceLock second(dir.string() + "/");
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.why(), "another copy of the game is running on " + dir.string() +
                                "/; close it first, or start this one with --data-dir DIR");
    first.reset();
    EXPECT_TRUE(desktop::InstanceLock(dir.string()).held());

    // A copy killed without a chance to clean up leaves no lock behind.
    const pid_t child = ::fork();
    // _exit runs no destructors, so the child's lock is still held when its process ends. Status 0
    // tells the parent that the child did get it.
    if (child == 0) {
        desktop::InstanceLock held(dir.string());
        ::_exit(held.held() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(desktop::InstanceLock(dir.string()).held());
}

}  // namespace
