#pragma once
// A private PulseAudio server with one null sink, so that tests that play
// real media have an audio device on a machine without sound: started
// before the Qt application (Qt Multimedia looks for the server once), its
// socket handed to the process through PULSE_SERVER, stopped at the end.
// The sink can be taken away and given back, as a device that goes and comes.
//
//   // in one .cpp of the test binary, before TOVRIN_QT_TEST_ENVIRONMENT:
//   TOVRIN_PRIVATE_PULSEAUDIO_ENVIRONMENT();
//   ...
//   EXPECT_TRUE(test::PrivatePulseAudio::isRunning()) << test::PrivatePulseAudio::failure();
//   EXPECT_TRUE(test::PrivatePulseAudio::removeSink());
//
// Needs Debian's pulseaudio and its pactl (scripts/setup.sh installs them).

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/wait_deadline.h"

extern char** environ;

namespace tovrin::test {

class PrivatePulseAudio final : public ::testing::Environment {
public:
    static bool isRunning() { return state().pid > 0; }
    // Why it is not running.
    static const std::string& failure() { return state().failure; }

    // The null sink unloaded and loaded again (pactl); whether pactl did it.
    static bool removeSink() { return isRunning() && std::system("pactl unload-module module-null-sink >/dev/null 2>&1") == 0; }
    static bool addSink() {
        return isRunning() && std::system(("pactl load-module module-null-sink sink_name=" + std::string(kSinkName) +
                                           " >/dev/null 2>&1").c_str()) == 0;
    }
    // The streams playing into the server now, one a line (pactl list short sink-inputs).
    static std::string streams() {
        std::string out;
        if (FILE* pipe = ::popen("pactl list short sink-inputs 2>/dev/null", "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
            ::pclose(pipe);
        }
        return out;
    }

    void SetUp() override {
        Shared& s = state();
        std::string pattern = (std::filesystem::temp_directory_path() / "tovrin-pulse-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            s.failure = "no folder for the sound server";
            return;
        }
        m_folder = pattern;
        const std::string socket = (m_folder / "native").string();
        const std::vector<std::string> args{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                            "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr",
                                            "--log-level=error", "-L", "module-null-sink sink_name=" + std::string(kSinkName),
                                            "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket};
        // Its state, cookie and runtime files stay in the folder.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("HOME=", 0) == 0 || entry.rfind("PULSE_", 0) == 0 || entry.rfind("XDG_", 0) == 0) continue;
            env.push_back(entry);
        }
        env.push_back("HOME=" + m_folder.string());
        env.push_back("PULSE_RUNTIME_PATH=" + (m_folder / "run").string());
        env.push_back("PULSE_STATE_PATH=" + (m_folder / "state").string());
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) {
            s.failure = "pulseaudio is not installed (scripts/setup.sh installs it)";
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + eventWait();
        struct stat status {};
        while (::stat(socket.c_str(), &status) != 0) {
            int ended = 0;
            if (::waitpid(pid, &ended, WNOHANG) == pid || std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                s.failure = "pulseaudio did not start";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        s.pid = pid;
        ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    }

    void TearDown() override {
        Shared& s = state();
        if (s.pid > 0) {
            ::kill(s.pid, SIGTERM);
            ::waitpid(s.pid, nullptr, 0);
            s.pid = 0;
        }
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }

private:
    static constexpr const char* kSinkName = "tovrin_test";
    struct Shared {
        pid_t pid = 0;
        std::string failure;
    };
    static Shared& state() {
        static Shared shared;
        return shared;
    }
    std::filesystem::path m_folder;
};

}  // namespace tovrin::test

#define TOVRIN_PRIVATE_PULSEAUDIO_ENVIRONMENT()                                                               \
    namespace {                                                                                               \
    const auto* const kTovrinPrivatePulseAudio = ::testing::AddGlobalTestEnvironment(new ::tovrin::test::PrivatePulseAudio); \
    }
