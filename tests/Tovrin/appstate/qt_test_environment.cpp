// One QCoreApplication for the whole test binary; D-Bus and timers need it.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// GoogleTest runs SetUp before the first test and TearDown after the last, so one application
// serves every fixture. The XDG folders are redirected before it is built, and it is destroyed
// before they are deleted.
class QtEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        // Nothing the tests start may touch the real home folders.
        std::string pattern = (std::filesystem::temp_directory_path() / "tovrin-qt-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            m_home = pattern;
            for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
                const auto dir = m_home / name;
                std::filesystem::create_directories(dir);
                // Qt expects XDG_RUNTIME_DIR to be open to its owner alone, whatever the umask
                // gave.
                std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
                ::setenv(name, dir.c_str(), 1);
            }
        }
        m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }
    void TearDown() override {
        m_app.reset();
        std::error_code ignored;
        if (!m_home.empty()) std::filesystem::remove_all(m_home, ignored);
    }

private:
    // QCoreApplication keeps references to argc and argv, so they must outlive it as members.
    int m_argc = 1;
    char m_name[32] = "tovrin_appstate_tests";
    char* m_argv[2] = {m_name, nullptr};
    std::filesystem::path m_home;
    std::unique_ptr<QCoreApplication> m_app;
};

// GoogleTest takes ownership of the environment and deletes it.
const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
