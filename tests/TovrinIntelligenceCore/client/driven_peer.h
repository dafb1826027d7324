#pragma once
// A test peer process driven line by line through its standard input and
// read through its standard output, for the cases that need a second process
// to act at a chosen moment.

#include "TovrinIntelligenceCore/client/detail/agent_socket.h"
#include "TovrinIntelligenceCore/identity/intelligence_code_signing_identity.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>
#include <vector>

extern char** environ;

namespace tovrin::testing {

// The SHA-256 a pinned peer requirement names for this executable.
inline std::string hashOf(const std::filesystem::path& file) {
    return std::get<std::string>(IntelligenceExecutableIdentity::sha256(file));
}

// A test peer driven through its standard input and read through its output.
class DrivenPeer {
public:
    DrivenPeer(const std::filesystem::path& executable, std::vector<std::string> args) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        args.insert(args.begin(), executable.string());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, executable.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = detail::UniqueFd(in[1]);
        m_out = detail::UniqueFd(out[0]);
    }
    ~DrivenPeer() {
        m_in.reset();  // a peer still waiting for a line gives up
        waitForExit();
    }

    // The next line of output, or "<timeout>" after 10 s.
    std::string readLine() {
        std::string line;
        for (char c;;) {
            pollfd p{m_out.get(), POLLIN, 0};
            if (::poll(&p, 1, 10'000) <= 0) return line + "<timeout>";
            if (::read(m_out.get(), &c, 1) != 1 || c == '\n') return line;
            line.push_back(c);
        }
    }
    void say(const char* line) { [[maybe_unused]] auto n = ::write(m_in.get(), line, std::strlen(line)); }
    pid_t pid() const { return m_pid; }
    void closeInput() { m_in.reset(); }
    void waitForExit() {
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    detail::UniqueFd m_in;
    detail::UniqueFd m_out;
};

}  // namespace tovrin::testing
