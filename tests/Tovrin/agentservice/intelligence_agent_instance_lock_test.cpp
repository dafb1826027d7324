// The one-agent lock on real files: held against a second attempt, freed
// with its holder, and never taken through a link.
#include "Tovrin/agentservice/intelligence_agent_instance_lock.h"

#include "../../support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Lock = IntelligenceAgentInstanceLock;

TEST(IntelligenceAgentInstanceLockTest, OneHolderAtATimeAndAFreedLockIsTakenAgain) {
    test::TempFolder temp;
    const fs::path socket = temp / "agent.sock";
    // The returned variant owns the lock through its unique_ptr, so the lock stays held for as
    // long as `first` keeps that pointer.
    auto first = Lock::acquire(socket);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Lock>>(first));
    EXPECT_EQ(Lock::lockPath(socket), temp / "agent.sock.lock");
    struct stat st{};
    ASSERT_EQ(::stat(Lock::lockPath(socket).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(socket)) << "the lock never touches the socket";

    // Both attempts come from this one process, so the lock has to refuse a second holder even
    // there. Resetting the pointer below frees it, and the last acquire then succeeds.
    EXPECT_TRUE(std::holds_alternative<Lock::AlreadyRunning>(Lock::acquire(socket)));
    std::get<std::unique_ptr<Lock>>(first).reset();
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<Lock>>(Lock::acquire(socket)));
}

TEST(IntelligenceAgentInstanceLockTest, ALinkOrAMissingFolderIsAFailure) {
    test::TempFolder temp;
    // The link points at a name that does not exist. An open that followed it and created the file
    // would leave `elsewhere` behind, which the last check on this folder rules out along with the
    // ELOOP result.
    fs::create_symlink(temp / "elsewhere", temp / "agent.sock.lock");
    auto linked = Lock::acquire(temp / "agent.sock");
    ASSERT_TRUE(std::holds_alternative<Lock::Failure>(linked));
    EXPECT_EQ(std::get<Lock::Failure>(linked).errnoValue, ELOOP);
    EXPECT_FALSE(fs::exists(temp / "elsewhere"));

    auto missing = Lock::acquire(temp / "missing" / "agent.sock");
    ASSERT_TRUE(std::holds_alternative<Lock::Failure>(missing));
    EXPECT_EQ(std::get<Lock::Failure>(missing).errnoValue, ENOENT);
}

}  // namespace
}  // namespace tovrin
