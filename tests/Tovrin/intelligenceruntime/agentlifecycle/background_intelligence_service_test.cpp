// The settings' login-item service: the status mapping, the bundle check over
// staged installations, the native service over a real autostart folder and
// a stand-in agent, the in-memory service, and the tovrin-dev commands.
#include "Tovrin/intelligenceruntime/agentlifecycle/background_intelligence_service.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include "agentlifecycle_test_support.h"
#include "background_intelligence_fixtures.h"
#include "tests/support/path_arrival.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using ServiceStatus = BackgroundIntelligenceServiceStatus;
using Step = BackgroundIntelligenceBundleCheckStep;
using test::BackgroundInstallation;

using test::contents;

// Blocks without running an event loop, so it suits futures that finish without help from this
// thread's loop. An empty outcome is success, and anything else is the error.
BackgroundIntelligenceServiceOutcome await(QFuture<BackgroundIntelligenceServiceOutcome> future) {
    future.waitForFinished();
    EXPECT_EQ(future.resultCount(), 1);
    // Without a result, result() must not be called. The default error given instead makes a
    // comparison with std::nullopt fail visibly.
    return future.resultCount() ? future.result() : BackgroundIntelligenceServiceOutcome(AgentLoginItemError{});
}

TEST(BackgroundIntelligenceServiceStatus, MapsTheLoginItemOnlyWhenTheBundleIsUsable) {
    struct Case {
        bool usable;
        int raw;
        ServiceStatus expected;
    };
    // With a usable bundle 0 and 3 both mean off, and the values outside 0 to 3 that are tried, 4,
    // 9 and -1, become unavailable. With an unusable bundle the raw value no longer counts: even
    // 1, otherwise on, gives unavailable.
    const Case cases[] = {
        {true, 0, ServiceStatus::off},           {true, 1, ServiceStatus::on},
        {true, 2, ServiceStatus::requiresApproval}, {true, 3, ServiceStatus::off},
        {true, 4, ServiceStatus::unavailable},   {true, 9, ServiceStatus::unavailable},
        {true, -1, ServiceStatus::unavailable},  {false, 0, ServiceStatus::unavailable},
        {false, 1, ServiceStatus::unavailable},  {false, 2, ServiceStatus::unavailable},
        {false, 3, ServiceStatus::unavailable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(backgroundIntelligenceServiceStatus(c.usable, c.raw), c.expected) << c.usable << " " << c.raw;
}

// Each test gets a new temporary folder. The installation merely remembers its prefix, so nothing
// exists under it until a test stages a part.
class BackgroundIntelligenceBundleCheckTest : public ::testing::Test {
protected:
    test::TempFolder root;
    BackgroundInstallation installation{root / "prefix"};
};

TEST_F(BackgroundIntelligenceBundleCheckTest, TheFirstFailingStepDecides) {
    // The agent lies under a folder made for this run, so the Exec lines cannot be fixed texts and
    // are put together here.
    const std::string agent = installation.agent().string();
    const std::string label = "X-Tovrin-Label=com.tovrin.mac.intelligence-agent\n";
    const std::string head = "[Desktop Entry]\nType=Application\nName=Tovrin Background Intelligence\n";
    const std::string exec = "Exec=\"" + agent + "\"\n";
    // The same bytes as stageTemplate() writes. The rows that append to it therefore differ from a
    // passing template by one line.
    const std::string good = head + exec + "NoDisplay=true\n" + label;
    struct Case {
        const char* name;
        std::optional<std::string> templateText;  // nothing: no template
        // Nothing means that the check passes; otherwise the step that must be reported.
        std::optional<Step> expected;
    };
    // Most rows spoil a single thing, so the step named is the cause. The row with both a missing
    // label and a wrong Exec fixes the order: label comes first. Exec is compared as written, not
    // as a resolved path: the spellings with ".." and "//" lead to the same file and are still
    // refused.
    const Case cases[] = {
        {"as the build writes it", good, std::nullopt},
        {"Exec without quotes", head + "Exec=" + agent + "\n" + label, std::nullopt},
        {"Hidden=false", good + "Hidden=false\n", std::nullopt},
        {"turned on in GNOME", good + "X-GNOME-Autostart-enabled=true\n", std::nullopt},
        {"no template", std::nullopt, Step::readTemplate},
        {"not a key file", std::string("just words\n"), Step::parseDesktopEntry},
        {"no [Desktop Entry] group", "[Other]\nType=Application\n" + exec + label, Step::desktopEntryGroup},
        {"no label", head + exec, Step::label},
        {"another label", head + exec + "X-Tovrin-Label=com.tovrin.mac.other\n", Step::label},
        {"label and Exec both wrong: the label decides", head + "Exec=/bin/true\n", Step::label},
        {"no Exec", head + label, Step::exec},
        {"another program", head + "Exec=/bin/true\n" + label, Step::exec},
        {"the agent's path with a ..", head + "Exec=\"" + (installation.prefix() / "libexec/tovrin/../tovrin/tovrin-agent").string() + "\"\n" + label,
         Step::exec},
        {"the agent's path with a doubled slash", head + "Exec=\"" + installation.prefix().string() + "//libexec/tovrin/tovrin-agent\"\n" + label,
         Step::exec},
        {"the agent with an argument", head + "Exec=\"" + agent + "\" --serve\n" + label, Step::exec},
        {"an Exec that does not split", head + "Exec=\"" + agent + "\n" + label, Step::exec},
        {"Type=Link", "[Desktop Entry]\nType=Link\n" + exec + label, Step::type},
        {"no Type", "[Desktop Entry]\n" + exec + label, Step::type},
        {"Hidden=true", good + "Hidden=true\n", Step::hidden},
        {"Hidden not a boolean", good + "Hidden=yes\n", Step::hidden},
        {"turned off in GNOME", good + "X-GNOME-Autostart-enabled=false\n", Step::autostartEnabled},
    };
    // Staged once for the whole table, so no row can fail because of the agent instead of its
    // template.
    installation.stageAgent();
    for (const auto& c : cases) {
        // Removing a file that is not there is no error, so the row after the one without a
        // template works like the others.
        fs::remove(installation.templateFile());
        if (c.templateText) test::writeFile(installation.templateFile(), *c.templateText);
        EXPECT_EQ(backgroundIntelligenceBundleCheck(installation.prefix()), c.expected) << c.name;
    }
    // A folder where the template would be cannot be read.
    fs::remove(installation.templateFile());
    // The template's own path becomes a folder here: it exists, yet it has no text to read.
    fs::create_directories(installation.templateFile());
    EXPECT_EQ(backgroundIntelligenceBundleCheck(installation.prefix()), Step::readTemplate);
}

TEST_F(BackgroundIntelligenceBundleCheckTest, TheAgentMustBeAnExecutableFile) {
    // The template is right throughout, so each result below is decided by what lies at the
    // agent's path.
    installation.stageTemplate();
    const fs::path agent = installation.agent();
    EXPECT_EQ(backgroundIntelligenceBundleCheck(installation.prefix()), Step::agentExecutable) << "no agent";
    installation.stageAgent();
    EXPECT_EQ(backgroundIntelligenceBundleCheck(installation.prefix()), std::nullopt);
    // Not executable, even for the superuser (who needs one execute bit).
    fs::permissions(agent, fs::perms(0644));
    // Needs the mode to be looked at, since the file is present and readable.
    EXPECT_EQ(backgroundIntelligenceBundleCheck(installation.prefix()), Step::agentExecutable) << "mode 0644";
    // A link to an executable is executable; a folder is not.
    fs::remove(agent);
    // The old file has to go first, because a link cannot be created over an existing name.
    fs::create_symlink("/bin/true", agent);
    EXPECT_EQ(backgroundIntelligenceBundleCheck(installation.prefix()), std::nullopt) << "a link";
    // Removes the link itself and leaves /bin/true alone.
    fs::remove(agent);
    fs::create_directories(agent);
    // On a folder the execute bits mean that it may be entered. With 0755 they are set, so the
    // check must also ask what kind of file it is.
    fs::permissions(agent, fs::perms(0755));
    EXPECT_EQ(backgroundIntelligenceBundleCheck(installation.prefix()), Step::agentExecutable) << "a folder";
}

TEST_F(BackgroundIntelligenceBundleCheckTest, TheTemplatesTheBuildWritesPass) {
    // The build tree's own, for its own agent.
    EXPECT_EQ(backgroundIntelligenceBundleCheck(TOVRIN_BINARY_DIR), std::nullopt);

    // The installed one, for a prefix with the characters the quoting handles.
    const BackgroundInstallation odd(root / "a b \"quoted\" $HOME `x` 100%");
    // Inside a quoted Exec argument a double quote, a dollar sign and a backtick need a backslash,
    // and a percent sign is doubled. This one prefix holds all four, and spaces besides.
    odd.stageAgent();
    // The command goes through a shell, so the paths are quoted for it; unquoted, $HOME and the
    // backticks would be expanded before cmake saw them. The definitions stand before -P, as cmake
    // requires for script mode.
    const std::string command =
        "cmake -DAGENT=" + test::shellQuote(odd.agent().string()) +
        " -DLABEL=com.tovrin.mac.intelligence-agent -DOUTPUT=" + test::shellQuote(odd.templateFile().string()) + " -P " +
        test::shellQuote(std::string(TOVRIN_SOURCE_DIR) + "/cmake/WriteAgentAutostart.cmake");
    // An assertion, since without a template written the check below would report a missing file
    // and hide the real cause.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(backgroundIntelligenceBundleCheck(odd.prefix()), std::nullopt) << contents(odd.templateFile());
}

// Runs the native service over a real autostart folder inside the temporary one. The environment
// is set before the locations are worked out, because the user's entry lies under XDG_CONFIG_HOME;
// swapping the two members could point the tests at the real folder.
class NativeBackgroundIntelligenceServiceTest : public ::testing::Test {
protected:
    test::TempFolder root;
    test::ScopedEnvironment config{"XDG_CONFIG_HOME", (root / "config").string()};
    BackgroundInstallation installation{root / "prefix"};
    AgentLoginItem::Locations locations = AgentLoginItem::installedLocations(installation.prefix());
    int checks = 0;
    int endings = 0;
    int opens = 0;

    // Starts from the real installation and changes three of its hooks. Removing the item counts
    // an ending, the bundle check is counted and then really run, and opening the settings is just
    // counted. The hooks hold a pointer to the fixture, so a service made from them has to stay
    // within the test.
    NativeBackgroundIntelligenceService::Installation counted() {
        auto native = NativeBackgroundIntelligenceService::Installation::at(installation.prefix());
        native.loginItem = [this] { return AgentLoginItem(locations, [this] { ++endings; }); };
        // The original check is copied into the closure before the field is overwritten, so the
        // call inside reaches that one and not the wrapper.
        native.bundleCheck = [this, check = native.bundleCheck] {
            ++checks;
            return check();
        };
        native.openLoginItemsSettings = [this] { ++opens; };
        return native;
    }
};

TEST_F(NativeBackgroundIntelligenceServiceTest, RegisterWritesTheEntryAndStartsTheAgentUnregisterRemovesIt) {
    const fs::path started = root / "agent-started";
    installation.stageAgent(started);
    const std::string bytes = installation.stageTemplate();
    NativeBackgroundIntelligenceService service(counted());
    EXPECT_TRUE(service.bundledServiceIsUsable());
    EXPECT_EQ(service.status(), ServiceStatus::off);

    EXPECT_EQ(await(service.registerItem()), std::nullopt);
    // The entry is an exact copy of the template, byte for byte.
    EXPECT_EQ(contents(*locations.userEntry), bytes);
    // The agent runs as a separate process, so its mark can arrive after the registration has
    // already reported success.
    EXPECT_TRUE(test::waitForPath(started)) << "the agent was not started";
    EXPECT_EQ(service.status(), ServiceStatus::on);

    // Already enabled: the entry is left as it is (here with a mark of the user's).
    test::writeFile(*locations.userEntry, bytes + "X-Mark=kept\n");
    EXPECT_EQ(await(service.registerItem()), std::nullopt);
    // The added line would be lost if a second registration wrote the template again, so finding
    // it proves that the file was not touched.
    EXPECT_EQ(contents(*locations.userEntry), bytes + "X-Mark=kept\n");

    EXPECT_EQ(await(service.unregisterItem()), std::nullopt);
    EXPECT_FALSE(fs::exists(*locations.userEntry));
    // Neither of the two registrations counted as an ending; the removal of an existing entry did.
    EXPECT_EQ(endings, 1);
    EXPECT_EQ(service.status(), ServiceStatus::off);

    // Not registered, then not found (the template gone): nothing is asked of the login item.
    EXPECT_EQ(await(service.unregisterItem()), std::nullopt);
    // This changes what the login item finds, but not the result of the bundle check, which the
    // service keeps from when it was made.
    fs::remove(installation.templateFile());
    EXPECT_EQ(service.status(), ServiceStatus::off);  // usable bundle, not found: off
    EXPECT_EQ(await(service.unregisterItem()), std::nullopt);
    // Still the one from the real removal: the two further requests succeeded without doing
    // anything.
    EXPECT_EQ(endings, 1);

    // The check ran once, when the service was made, whatever happened since.
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(service.bundledServiceIsUsable());
    service.openLoginItemsSettings();
    EXPECT_EQ(opens, 1);
}

TEST_F(NativeBackgroundIntelligenceServiceTest, ALoginItemFailureComesBackUnchanged) {
    installation.stageAgent();
    installation.stageTemplate();
    NativeBackgroundIntelligenceService service(counted());
    // The autostart folder cannot be made: a file is in the way.
    test::writeFile(root / "config", "a file");
    // The configuration path is now an ordinary file, so no folder can be made below it and the
    // system reports ENOTDIR. The service hands on both the kind of error and this number.
    EXPECT_EQ(await(service.registerItem()), (AgentLoginItemError{AgentLoginItemError::Kind::cannotWriteEntry, ENOTDIR}));
    EXPECT_EQ(service.status(), ServiceStatus::off);

    // Something that is not an entry in its place is not registered: nothing to remove.
    fs::remove(root / "config");
    // Creates a folder at the entry's own path with another folder in it. Removing it as a single
    // file would fail, so the success below shows that no removal was tried.
    fs::create_directories(*locations.userEntry / "inside");
    EXPECT_EQ(service.status(), ServiceStatus::off);
    EXPECT_EQ(await(service.unregisterItem()), std::nullopt);
    EXPECT_EQ(endings, 0);

    // An entry in a folder this user may not change.
    if (::geteuid() == 0) return;  // permissions do not stop the superuser
    // The folder from the step above is not empty, so it needs remove_all.
    fs::remove_all(*locations.userEntry);
    test::writeFile(*locations.userEntry, contents(installation.templateFile()));
    // Deleting a file takes write permission on the folder that holds it, not on the file. Mode
    // 0500 on the folder is therefore enough to block the removal with EACCES.
    fs::permissions(locations.userEntry->parent_path(), fs::perms(0500));
    // Kept in a variable so that the permissions are restored before anything is asserted. An
    // assertion that ended the test first would leave a folder that cannot be cleaned up.
    const auto outcome = await(service.unregisterItem());
    fs::permissions(locations.userEntry->parent_path(), fs::perms::owner_all);
    ASSERT_NE(outcome, std::nullopt);
    EXPECT_EQ(*outcome, (AgentLoginItemError{AgentLoginItemError::Kind::cannotRemoveEntry, EACCES}));
    // The entry is still in place, so the item is still on.
    EXPECT_EQ(service.status(), ServiceStatus::on);
    // A removal that fails does not end the agent either.
    EXPECT_EQ(endings, 0);
}

TEST_F(NativeBackgroundIntelligenceServiceTest, AnUnusableBundleIsUnavailableWhateverTheLoginItemSays) {
    installation.stageAgent();
    // The extra line makes the check stop at the hidden step, while label, Exec and type are all
    // in order.
    installation.stageTemplate("Hidden=true\n");
    test::writeFile(*locations.userEntry, contents(installation.templateFile()) + "Hidden=false\n");
    // The bundle check runs here, on the template as it is at this moment.
    NativeBackgroundIntelligenceService service(counted());
    EXPECT_FALSE(service.bundledServiceIsUsable());
    EXPECT_EQ(service.status(), ServiceStatus::unavailable);
    // Mending the template later does not make this service usable.
    installation.stageTemplate();
    EXPECT_EQ(service.status(), ServiceStatus::unavailable);
    // Reading the status twice and mending the template in between did not run the check again.
    EXPECT_EQ(checks, 1);
}

TEST_F(NativeBackgroundIntelligenceServiceTest, TheSettingsOpenTheAutostartFolderMadeIfMissing) {
    // xdg-open is replaced by a script that records what it was asked to open.
    const fs::path bin = root / "bin";
    const fs::path opened = root / "opened";
    // Written whole, then moved into place, so its arrival means it is complete.
    test::writeFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + ".part' && mv '" +
                                           opened.string() + ".part' '" + opened.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms(0755));
    const test::ScopedEnvironment path("PATH", bin.string() + ":/usr/bin:/bin");
    const fs::path autostart = root / "config/autostart";
    // Makes sure that the folder found below was made by the call under test.
    ASSERT_FALSE(fs::exists(autostart));

    // Uses the installation as it comes, because counted() would replace the very hook being
    // tested. Neither agent nor template is staged, so opening the folder does not depend on a
    // usable bundle.
    NativeBackgroundIntelligenceService service(NativeBackgroundIntelligenceService::Installation::at(installation.prefix()));
    service.openLoginItemsSettings();
    EXPECT_TRUE(fs::is_directory(autostart));
    // Owner access alone, which is mode 0700.
    EXPECT_EQ(fs::status(autostart).permissions(), fs::perms::owner_all);
    ASSERT_TRUE(test::waitForPath(opened));
    EXPECT_EQ(contents(opened), "file://" + autostart.string());
}

TEST(UITestBackgroundIntelligenceService, LivesInMemoryAndNeverFails) {
    UITestBackgroundIntelligenceService service;
    EXPECT_EQ(service.status(), ServiceStatus::off);
    auto registered = service.registerItem();
    // Finished as soon as the call returns, with no event loop involved. The delay seen through
    // the settings model is therefore not this service's doing.
    EXPECT_TRUE(registered.isFinished());
    EXPECT_EQ(registered.result(), std::nullopt);
    EXPECT_EQ(service.status(), ServiceStatus::on);
    EXPECT_EQ(service.unregisterItem().result(), std::nullopt);
    EXPECT_EQ(service.status(), ServiceStatus::off);
    service.openLoginItemsSettings();
    // Opening the settings leaves the in-memory status as it was.
    EXPECT_EQ(service.status(), ServiceStatus::off);
}

TEST(BackgroundIntelligenceCommands, BundleCheckAndStatusNameTheFailingStepAndTheMappedStatus) {
    test::TempFolder root;
    // Handed to the tool's process, so that its status command reads the temporary autostart
    // folder and not the real one.
    const std::map<std::string, std::string> env{{"XDG_CONFIG_HOME", (root / "config").string()}};
    // The installation is chosen by --prefix alone; the environment is the same in each run, so
    // all runs see the same user's entry.
    auto run = [&](const std::string& command, const BackgroundInstallation& at) {
        return test::runTovrinDev({"agent", "login-item", command, "--prefix", at.prefix().string()}, env, root.path());
    };

    const BackgroundInstallation usable(root / "usable");
    usable.stageAgent();
    usable.stageTemplate();
    auto result = run("bundle-check", usable);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Json::parse(result.out).at("usable"), true) << result.out;

    // One installation failing in its template, one in its agent.
    const BackgroundInstallation wrongExec(root / "wrong-exec");
    wrongExec.stageAgent();
    // The label is right and the Exec is not, so the check gets past the label and stops at exec.
    test::writeFile(wrongExec.templateFile(),
                    "[Desktop Entry]\nType=Application\nExec=/bin/true\nX-Tovrin-Label=com.tovrin.mac.intelligence-agent\n");
    const BackgroundInstallation notExecutable(root / "not-executable");
    notExecutable.stageTemplate();
    // Written directly because stageAgent() would make it executable. The template is valid, so
    // the agent's mode is the one thing left to fail.
    test::writeFile(notExecutable.agent(), "#!/bin/sh\n");
    fs::permissions(notExecutable.agent(), fs::perms(0644));
    for (const auto& [at, step] : {std::pair{&wrongExec, "exec"}, std::pair{&notExecutable, "agentExecutable"}}) {
        result = run("bundle-check", *at);
        // bundle-check reports an unusable installation through its exit code as well as in its
        // output. The status command below exits with 0 for the same installation, since being
        // unavailable is an answer and not an error.
        EXPECT_EQ(result.exitCode, 1) << step << result.err;
        const auto checked = Json::parse(result.out);
        EXPECT_EQ(checked.at("usable"), false) << result.out;
        EXPECT_EQ(checked.at("failedStep"), step) << result.out;
        EXPECT_EQ(checked.at("template"), at->templateFile().string());
        result = run("status", *at);
        ASSERT_EQ(result.exitCode, 0) << step << result.err;
        EXPECT_EQ(Json::parse(result.out).at("serviceStatus"), "unavailable") << step << result.out;
    }
    // The status of the unusable one with an entry the desktop would start;
    // the usable one reads the same entry of this user.
    test::writeFile(root / "config/autostart/com.tovrin.mac.intelligence-agent.desktop", contents(wrongExec.templateFile()));
    // The output carries two readings. "status" is what the login item says by itself, and
    // "serviceStatus" is the same after the bundle check has had its say, so here they differ:
    // enabled against unavailable.
    result = run("status", wrongExec);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto status = Json::parse(result.out);
    EXPECT_EQ(status.at("status"), "enabled") << result.out;
    EXPECT_EQ(status.at("serviceStatus"), "unavailable") << result.out;
    result = run("status", usable);
    status = Json::parse(result.out);
    // On, although the entry starts /bin/true and not this installation's agent: the check looks
    // at the installation's own template, not at the program named in the user's entry.
    EXPECT_EQ(status.at("serviceStatus"), "on") << result.out;
}

}  // namespace
}  // namespace tovrin
