/*
 * Checks how a login item is read, registered, started and removed, with sleep copied to the
 * agent's path to give a real process. The fixture keeps the prefix and the config folder under
 * one temporary root and hands the item a callback that counts its runs and then sweeps the
 * agents. Tests write a template, call the item, and look at the outcome on disk and in /proc.
 * TearDown sweeps once more for agents a test left running.
 */
#include "Tovrin/intelligenceruntime/agentlifecycle/agent_login_item.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/stale_intelligence_agent_sweep.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include "agent_process_fixtures.h"
#include "agentlifecycle_test_support.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <sys/stat.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnvironment;
using test::TempFolder;
using Status = AgentLoginItemStatus;
using Kind = AgentLoginItemError::Kind;

using test::contents;

void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// The lines of /proc/<pid>/status, by key.
std::string statusField(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key + ":")) {
            // A line holds the key, a colon, then blanks: with key SigBlk the cut starts at
            // position 7, just past the colon, and the erase drops the tab.
            auto value = line.substr(key.size() + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    return "<none>";
}

// The session id: the sixth field of /proc/<pid>/stat, after the parenthesised name.
pid_t sessionOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name may itself hold spaces or brackets, so the search is for the last closing one.
    // Adding 2 skips it and the space: 12 (a b) S 1 12 12 leaves S 1 12 12, whose fourth word is
    // the session.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string state;
    pid_t parent = 0, group = 0, session = 0;
    rest >> state >> parent >> group >> session;
    return session;
}

class AgentLoginItemTest : public ::testing::Test {
protected:
    // Members are built in the order declared, and that order matters: XDG_CONFIG_HOME must be set
    // before installedLocations reads it, and item needs the finished locations.
    TempFolder root;
    fs::path prefix = root / "prefix";
    ScopedEnvironment config{"XDG_CONFIG_HOME", (root / "config").string()};
    AgentLoginItem::Locations locations = AgentLoginItem::installedLocations(prefix);
    int endings = 0;
    AgentLoginItem item{locations, [this] {
                            ++endings;
                            StaleIntelligenceAgentSweep::production(locations.agentExecutable).run();
                        }};

    // The template of an installation whose agent is a copy of sleep.
    std::string installTemplate(const std::string& exec) {
        test::copyExecutable("/bin/sleep", locations.agentExecutable);
        const std::string bytes = "[Desktop Entry]\nType=Application\nName=Tovrin Background Intelligence\nExec=" + exec +
                                  "\nNoDisplay=true\nX-Tovrin-Label=com.tovrin.mac.intelligence-agent\n";
        write(locations.templateFile, bytes);
        return bytes;
    }
    std::vector<pid_t> runningAgents() const {
        std::vector<pid_t> pids;
        for (const auto& facts : StaleIntelligenceAgentSweep::listAgentProcesses(locations.agentExecutable))
            if (facts.signingIdentifier) pids.push_back(facts.processID);
        return pids;
    }
    void TearDown() override { StaleIntelligenceAgentSweep::production(locations.agentExecutable).run(); }
};

TEST_F(AgentLoginItemTest, TheInstallationsFilesAreNamedForTheLabel) {
    EXPECT_EQ(AgentLoginItem::entryFileName(), "com.tovrin.mac.intelligence-agent.desktop");
    EXPECT_EQ(locations.templateFile, prefix / "share/tovrin/autostart/com.tovrin.mac.intelligence-agent.desktop");
    EXPECT_EQ(locations.userEntry, root / "config/autostart/com.tovrin.mac.intelligence-agent.desktop");
    EXPECT_EQ(locations.agentExecutable, prefix / "libexec/tovrin/tovrin-agent");

    // Without XDG_CONFIG_HOME (or with a relative one), the home folder's .config.
    ScopedEnvironment relative("XDG_CONFIG_HOME", "config");
    ScopedEnvironment home("HOME", (root / "home").string());
    EXPECT_EQ(AgentLoginItem::installedLocations(prefix).userEntry, root / "home/.config/autostart/com.tovrin.mac.intelligence-agent.desktop");
}

TEST_F(AgentLoginItemTest, StatusReadsTheTemplateAndTheUsersEntryAsTheDesktopWould) {
    const std::string entry = "[Desktop Entry]\nType=Application\nExec=/x\n";
    struct Case {
        const char* name;
        bool hasTemplate;
        std::optional<std::string> userEntry;
        Status expected;
    };
    // Without a template the answer is notFound even though a user entry exists. The last row
    // lacks the [Desktop Entry] header, which counts as not registered, not as an error.
    const Case cases[] = {
        {"no template", false, entry, Status::notFound},
        {"no entry", true, std::nullopt, Status::notRegistered},
        {"an entry", true, entry, Status::enabled},
        {"hidden", true, entry + "Hidden=true\n", Status::notRegistered},
        {"not hidden", true, entry + "Hidden=false\n", Status::enabled},
        {"turned off in GNOME", true, entry + "X-GNOME-Autostart-enabled=false\n", Status::notRegistered},
        {"turned on in GNOME", true, entry + "X-GNOME-Autostart-enabled=true\n", Status::enabled},
        {"not a desktop entry", true, std::string("Exec=/x\n"), Status::notRegistered},
    };
    for (const auto& c : cases) {
        fs::remove(locations.templateFile);
        fs::remove(*locations.userEntry);
        if (c.hasTemplate) write(locations.templateFile, entry);
        if (c.userEntry) write(*locations.userEntry, *c.userEntry);
        EXPECT_EQ(item.status(), c.expected) << c.name;
    }
    // The last case left a file here, and a folder cannot be created in its place until it is
    // gone.
    fs::remove(*locations.userEntry);
    fs::create_directories(*locations.userEntry);  // a folder where the entry would be
    EXPECT_EQ(item.status(), Status::notRegistered);

    // A template is still on disk, so the absent user entry path is what makes registration fail.
    // The callback can be empty because neither call below unregisters.
    const AgentLoginItem homeless({locations.templateFile, std::nullopt, locations.agentExecutable}, {});
    EXPECT_EQ(homeless.status(), Status::notRegistered);
    EXPECT_EQ(homeless.registerItem(), (AgentLoginItemError{Kind::noConfigFolder, 0}));
}

TEST_F(AgentLoginItemTest, RegisterCopiesTheTemplateAndStartsTheAgentDetached) {
    const std::string bytes = installTemplate("\"" + locations.agentExecutable.string() + "\" 60");
    // What the starter holds must not reach the agent: an open descriptor
    // without close-on-exec, a blocked signal.
    const int leaked = ::open("/dev/zero", O_RDONLY);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);
    const auto registered = item.registerItem();
    // A signal mask is inherited across fork and exec, so it is in force only around the
    // registration. The mask and the descriptor are both undone before the ASSERT, which can
    // return from the test early.
    pthread_sigmask(SIG_UNBLOCK, &block, nullptr);
    ::close(leaked);
    ASSERT_EQ(registered, std::nullopt) << registered->description();

    EXPECT_EQ(contents(*locations.userEntry), bytes);
    EXPECT_EQ(fs::status(*locations.userEntry).permissions(), fs::perms(0644));
    EXPECT_EQ(item.status(), Status::enabled);

    const auto agents = runningAgents();
    ASSERT_EQ(agents.size(), 1u);
    const pid_t agent = agents.front();
    EXPECT_EQ(sessionOf(agent), agent);  // a session of its own
    const fs::path proc = "/proc/" + std::to_string(agent);
    std::vector<std::string> descriptors;
    for (const auto& fd : fs::directory_iterator(proc / "fd")) {
        descriptors.push_back(fd.path().filename().string());
        // The leaked /dev/zero would fail twice: by its link here and as a fourth number in the
        // list below.
        EXPECT_EQ(fs::read_symlink(fd.path()), "/dev/null") << fd.path();
    }
    std::sort(descriptors.begin(), descriptors.end());
    EXPECT_EQ(descriptors, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(fs::read_symlink(proc / "cwd"), "/");
    // The field is a hexadecimal mask with signal n at bit n - 1. Where SIGUSR1 is 10, a mask
    // carried over would end in 0200.
    EXPECT_EQ(statusField(agent, "SigBlk"), "0000000000000000");

    // Removal takes the entry away and ends the agent.
    EXPECT_EQ(item.unregisterItem(), std::nullopt);
    EXPECT_FALSE(fs::exists(*locations.userEntry));
    EXPECT_EQ(item.status(), Status::notRegistered);
    EXPECT_TRUE(test::awaitGone(agent));
    // One in total, so registering did not run the callback.
    EXPECT_EQ(endings, 1);
    // Nothing left to remove is no failure; the agents are still ended.
    EXPECT_EQ(item.unregisterItem(), std::nullopt);
    EXPECT_EQ(endings, 2);
}

TEST_F(AgentLoginItemTest, FailuresSayWhatWentWrongAndWriteNoBrokenEntry) {
    // The root is fresh, so no template exists yet. The check for the user entry below shows that
    // registration stops before writing one.
    EXPECT_EQ(item.registerItem(), (AgentLoginItemError{Kind::missingTemplate, ENOENT}));
    EXPECT_EQ(item.startAgent(), (AgentLoginItemError{Kind::missingTemplate, ENOENT}));
    EXPECT_FALSE(fs::exists(*locations.userEntry));

    // Two ways to be invalid: no [Desktop Entry] header, then a quote in Exec that is not closed.
    // Both are caught before the user entry is written and carry error number 0.
    write(locations.templateFile, "Exec=/x\n");
    EXPECT_EQ(item.registerItem(), (AgentLoginItemError{Kind::invalidTemplate, 0}));
    write(locations.templateFile, "[Desktop Entry]\nType=Application\nExec=\"/x\n");
    EXPECT_EQ(item.registerItem(), (AgentLoginItemError{Kind::invalidTemplate, 0}));
    EXPECT_FALSE(fs::exists(*locations.userEntry));

    // A program that is not there: the entry is in place, the start fails.
    write(locations.templateFile, "[Desktop Entry]\nType=Application\nExec=" + (root / "missing-agent").string() + "\n");
    EXPECT_EQ(item.registerItem(), (AgentLoginItemError{Kind::cannotStartAgent, ENOENT}));
    EXPECT_EQ(item.status(), Status::enabled);

    // The autostart folder cannot be made: a file is in the way.
    fs::remove_all(root / "config");
    // The valid template from the step above is still there, so registration gets as far as making
    // config/autostart, and a plain file as a parent gives ENOTDIR.
    write(root / "config", "a file");
    EXPECT_EQ(item.registerItem(), (AgentLoginItemError{Kind::cannotWriteEntry, ENOTDIR}));

    // An entry that cannot be removed: the agents are left as they were.
    fs::remove(root / "config");
    // A folder that holds another one now stands at the entry's path, and neither unlink nor rmdir
    // can remove that.
    fs::create_directories(*locations.userEntry / "inside");
    EXPECT_EQ(item.unregisterItem()->kind, Kind::cannotRemoveEntry);
    // The callback depends on the entry: it runs when removal succeeds or there was nothing to
    // remove, and is skipped when removal fails.
    EXPECT_EQ(endings, 0);
    EXPECT_EQ((AgentLoginItemError{Kind::cannotWriteEntry, EACCES}).description(), "cannotWriteEntry: Permission denied (errno 13)");
}

}  // namespace
}  // namespace tovrin
