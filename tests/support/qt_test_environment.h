#pragma once
// One Qt application object for a whole test binary, made before the first
// test, on the offscreen platform unless the run picked another (Xvfb), with
// Qt Multimedia's FFmpeg backend unless the run names one, and
// private XDG folders so nothing the tests start touches the real home.
//
//   // in one .cpp of the test binary:
//   TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_jobs_ui_tests");

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace tovrin::test {

template <typename Application>
class QtTestEnvironment final : public ::testing::Environment {
public:
    explicit QtTestEnvironment(const char* name) : m_name(name) {}

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovrin-qt-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            m_home = pattern;
            for (const char* variable : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
                const auto dir = m_home / variable;
                std::filesystem::create_directories(dir);
                std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
                ::setenv(variable, dir.c_str(), 1);
            }
        }
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt Multimedia reads it once, at the first player.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        m_argv[0] = m_name.data();
        m_app = std::make_unique<Application>(m_argc, m_argv);
    }

    void TearDown() override {
        m_app.reset();
        std::error_code ignored;
        if (!m_home.empty()) std::filesystem::remove_all(m_home, ignored);
    }

private:
    std::string m_name;
    int m_argc = 1;
    char* m_argv[2] = {nullptr, nullptr};
    std::filesystem::path m_home;
    std::unique_ptr<Application> m_app;
};

}  // namespace tovrin::test

#define TOVRIN_QT_TEST_ENVIRONMENT(Application, name)                                                    \
    namespace {                                                                                          \
    const auto* const kTovrinQtTestEnvironment =                                                         \
        ::testing::AddGlobalTestEnvironment(new ::tovrin::test::QtTestEnvironment<Application>(name)); \
    }
