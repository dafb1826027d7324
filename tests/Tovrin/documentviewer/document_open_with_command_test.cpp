// `tovrin-dev document open-with` over a registry of our own: desktop files
// and their association cache in a data folder ahead of the system's, the default chosen in our
// mimeapps.list, and a recorder application that writes what GIO hands it.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"
#include "tests/support/wait_deadline.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Runs the tovrin-dev tool against a private set of desktop files and checks its JSON output, its
// exit code and what the launched program received. SetUp builds that set in a temporary folder
// and fills m_env with the XDG variables that lead to it, so a test starts from the same two
// applications and one chosen default. A test writes its document with file(), passes the returned
// path to run(), and tells a real launch from a refused one by the file named handed, which the
// recorder script writes.
class OpenWithCommand : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path apps = m_folder / "share" / "applications";
        fs::create_directories(apps);
        fs::create_directories(m_folder / "config");
        fs::create_directories(m_folder / "files");
        const fs::path recorder = m_folder / "recorder.sh";
        write(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (m_folder / "handed").string() + "'\n");
        ::chmod(recorder.c_str(), 0755);
        // Both applications claim the same three types, so the reader can be named for a script or
        // a desktop file as well as for plain text.
        const std::string types = "MimeType=text/plain;application/x-shellscript;application/x-desktop;\n";
        write(apps / "tovrin-test-reader.desktop", "[Desktop Entry]\nType=Application\nName=Test Reader\nExec=" +
                                                       recorder.string() + " %f\n" + types);
        write(apps / "tovrin-test-editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Test Editor\nExec=" + recorder.string() + " %f\n" + types);
        // The associations GIO reads, as update-desktop-database writes them.
        write(apps / "mimeinfo.cache",
              "[MIME Cache]\ntext/plain=tovrin-test-reader.desktop;tovrin-test-editor.desktop;\n"
              "application/x-shellscript=tovrin-test-reader.desktop;tovrin-test-editor.desktop;\n"
              "application/x-desktop=tovrin-test-reader.desktop;tovrin-test-editor.desktop;\n");
        // The cache lists the reader first and this file names the editor, so an editor at the
        // head of the output can only come from the default chosen here.
        write(m_folder / "config" / "mimeapps.list",
              "[Default Applications]\ntext/plain=tovrin-test-editor.desktop\n"
              "application/x-shellscript=tovrin-test-editor.desktop\n");
        // Ours ahead of the system's (which keeps the MIME database).
        m_env = {{"LANG", "C.UTF-8"},
                 {"XDG_DATA_HOME", (m_folder / "share").string()},
                 {"XDG_DATA_DIRS", (m_folder / "share").string() + ":/usr/share"},
                 {"XDG_CONFIG_HOME", (m_folder / "config").string()},
                 {"XDG_CONFIG_DIRS", (m_folder / "config").string()}};
    }
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    test::ToolResult run(const std::vector<std::string>& args) const {
        return test::runTovrinDev(args, m_env, m_folder.path());
    }
    // Reusing a name replaces the earlier content, because the stream truncates the file when it
    // opens it.
    std::string file(const std::string& name, const std::string& text) const {
        write(m_folder / "files" / name, text);
        return (m_folder / "files" / name).string();
    }

    test::TempFolder m_folder;
    std::map<std::string, std::string> m_env;
};

TEST_F(OpenWithCommand, ListsEachApplicationOnceTheDefaultFirst) {
    const auto result = run({"document", "open-with", file("notes.txt", "river and road\n")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json out = Json::parse(result.out);
    // A lower bound, because /usr/share is searched too and may add applications installed on the
    // machine.
    ASSERT_GE(out["applications"].size(), 2u) << result.out;
    EXPECT_EQ(out["applications"][0]["id"], "tovrin-test-editor.desktop");
    EXPECT_EQ(out["applications"][0]["label"], "Test Editor (default)");
    std::set<std::string> ids;
    // The share folder is both XDG_DATA_HOME and the first entry of XDG_DATA_DIRS, so one desktop
    // file can be found twice. insert() returns false in second for an id already seen, which
    // fails the check.
    for (const Json& app : out["applications"]) EXPECT_TRUE(ids.insert(app["id"].get<std::string>()).second) << app;
    EXPECT_TRUE(ids.contains("tovrin-test-reader.desktop"));
    EXPECT_EQ(out["launchKind"], "ordinary");
    EXPECT_TRUE(out["confirmation"].is_null());
}

TEST_F(OpenWithCommand, ARiskyFileIsHandedOverOnlyWithYes) {
    struct Case {
        const char* name;
        const char* bytes;
        const char* message;
    };
    const Case cases[] = {
        {"setup.sh", "#!/bin/sh\necho hi\n",
         "This kind of file can run, install or mount when it is opened. Tovrin has not run it."},
        {"tool.desktop", "[Desktop Entry]\nType=Application\nName=Tool\nExec=true\n",
         "This kind of file can run, install or mount when it is opened. Tovrin has not run it."},
        {"site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.com/\n",
         "This file holds an address. Opening it can connect to that address."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(c.name, c.bytes);
        // Without this, a file left by an earlier launch would look like a launch in this case.
        fs::remove(m_folder / "handed");
        const auto refused = run({"document", "open-with", path, "--launch", "tovrin-test-reader.desktop"});
        // Exit code 3 means a confirmation is needed; an unknown application gives 1 further down.
        // The JSON is printed in both cases.
        EXPECT_EQ(refused.exitCode, 3) << refused.err;
        const Json out = Json::parse(refused.out);
        EXPECT_EQ(out["confirmation"]["title"], "Open \u201c" + std::string(c.name) + "\u201d with Test Reader?");
        EXPECT_EQ(out["confirmation"]["message"], c.message);
        EXPECT_EQ(out["launched"], false);
        EXPECT_FALSE(fs::exists(m_folder / "handed"));
    }
    const std::string script = file("setup.sh", "#!/bin/sh\necho hi\n");
    const auto launched = run({"document", "open-with", script, "--launch", "tovrin-test-reader.desktop", "--yes"});
    ASSERT_EQ(launched.exitCode, 0) << launched.err << launched.out;
    EXPECT_EQ(Json::parse(launched.out)["launched"], true);
    // GIO starts the application on its own: wait for what it was handed.
    const auto deadline = std::chrono::steady_clock::now() + test::eventWait();
    // The deadline bounds the wait. If nothing arrives, getline leaves line empty and the
    // comparison with the path fails instead of the test hanging.
    while (!fs::exists(m_folder / "handed") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream handed(m_folder / "handed");
    std::string line;
    std::getline(handed, line);
    EXPECT_EQ(line, script);

    // With --yes given, the missing confirmation cannot be the reason for the failure; only the
    // unknown id is left.
    const auto unknown = run({"document", "open-with", script, "--launch", "no-such-app.desktop", "--yes"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(Json::parse(unknown.out)["launched"], false);
}

}  // namespace
}  // namespace tovrin
