/*
 * Runs each loaded module in a runner process of its own and talks to it over a socket pair.
 * Loading spawns the runner, hands it one end and sends the program; each call then sends an
 * operation with its inputs and reads a status byte, followed by the result or an error text. An
 * error the runner reports during a call leaves it ready for the next one, while a broken
 * connection ends it for good and later calls throw. Destroying the module kills and reaps the
 * process.
 */
#include "torchscript_runtime.h"

#include "Tovrin/torchscript/torchscript_wire.h"

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <utility>

extern char** environ;

namespace tovrin {

namespace wire = torchscript_wire;

namespace {

// The first number after the standard streams; the runner finds its socket here and is told the
// number as its only argument.
constexpr int kRunnerDescriptor = 3;

// what completes the sentence: "on signal 11" gives "The TorchScript runner ended on signal 11."
std::string runnerEnded(const std::string& what) {
    return "The TorchScript runner ended " + what + ".";
}

class RunnerModule final : public TorchScriptModule {
public:
    RunnerModule(pid_t pid, int socket) : m_pid(pid), m_socket(socket) {}
    ~RunnerModule() override { stop(); }

    // Sends the program; throws the runner's text when it refuses it.
    void load(std::string_view bytes) {
        // Takes no lock, because RunnerRuntime::load calls it before anyone else can hold the
        // module.
        try {
            wire::put<char>(m_socket, wire::kLoad);
            wire::put<std::uint64_t>(m_socket, bytes.size());
            wire::writeAll(m_socket, bytes.data(), bytes.size());
            if (wire::take<std::uint8_t>(m_socket) != wire::kDone) throw TorchScriptError(wire::takeText(m_socket));
        } catch (const wire::WireError&) {
            throw TorchScriptError(endedText());
        }
    }

    TorchScriptTensor forward(const std::vector<TorchScriptTensor>& inputs) override {
        return call(wire::kForward, inputs, wire::takeTensor);
    }

    TorchScriptOutputs forwardOutputs(const std::vector<TorchScriptTensor>& inputs) override {
        return call(wire::kForwardOutputs, inputs, wire::takeOutputs);
    }

private:
    // One request and its reply; one call at a time on the socket.
    template <typename Take>
    auto call(char op, const std::vector<TorchScriptTensor>& inputs, Take take) -> decltype(take(0)) {
        // Held for the whole request and reply, so calls from several threads queue up instead of
        // mixing their bytes on the one stream.
        std::lock_guard lock(m_mutex);
        // The socket is -1 once endedText has run; a runner that ended is not started again.
        if (m_socket < 0) throw TorchScriptError(runnerEnded("before this call"));
        try {
            wire::put<char>(m_socket, op);
            wire::put<std::uint32_t>(m_socket, static_cast<std::uint32_t>(inputs.size()));
            for (const auto& input : inputs) wire::putTensor(m_socket, input);
            // This error is not a WireError, so it passes the catch below and the connection stays
            // open for further calls.
            if (wire::take<std::uint8_t>(m_socket) != wire::kDone) throw TorchScriptError(wire::takeText(m_socket));
            return take(m_socket);
        } catch (const wire::WireError&) {
            throw TorchScriptError(endedText());
        }
    }

    // Why the runner stopped answering, once it has.
    std::string endedText() {
        ::close(m_socket);
        m_socket = -1;
        int status = 0;
        // Clearing m_pid keeps stop from signalling or waiting for this number again, since the
        // system may give it to another process once it is reaped.
        const pid_t pid = std::exchange(m_pid, -1);
        // Without the kill, waitpid would block if the runner were still alive. A runner killed
        // here reads "on signal 9"; one that had exited by itself reads "unexpectedly".
        if (pid > 0) ::kill(pid, SIGKILL);  // no change to a status already there
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status))
            return runnerEnded("on signal " + std::to_string(WTERMSIG(status)));
        return runnerEnded("unexpectedly");
    }

    // Kills rather than waiting for the runner to notice the closed socket, so a long computation
    // cannot delay the destructor.
    void stop() {
        if (m_socket >= 0) ::close(m_socket);
        m_socket = -1;
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            // Reaps the process so that no zombie remains, trying again when a signal interrupts
            // the wait.
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        m_pid = -1;
    }

    std::mutex m_mutex;
    // Both are -1 once the runner is gone: the process is this object's to reap and the socket its
    // to close.
    pid_t m_pid;
    int m_socket;
};

class RunnerRuntime final : public TorchScriptRuntime {
public:
    std::unique_ptr<TorchScriptModule> load(std::string_view bytes) override {
        if (!torchScriptRuntimeIsBuilt()) throw TorchScriptError("This build of Tovrin has no TorchScript support.");
        const auto runner = torchScriptRunnerPath();
        int sockets[2];
        // Close-on-exec keeps both ends out of other programs this process starts; a stray copy of
        // our end would keep the runner from seeing it close.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
            throw TorchScriptError("The TorchScript runner could not be started: no socket.");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, sockets[1], kRunnerDescriptor);  // dup2 clears close-on-exec
        const std::string program = runner.string();
        std::string descriptor = std::to_string(kRunnerDescriptor);
        char* argv[] = {const_cast<char*>(program.c_str()), descriptor.data(), nullptr};
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(sockets[1]);
        // Our copy of the runner's end is closed by now; were it kept, a runner that died would
        // not show as the end of the stream. posix_spawn returns the error number itself, so
        // strerror takes spawned and not errno.
        if (spawned != 0) {
            ::close(sockets[0]);
            throw TorchScriptError("The TorchScript runner " + program + " could not be started: " + std::strerror(spawned));
        }
        // The module owns the process and the socket before the program is sent, so when load
        // throws, its destructor ends the runner.
        auto module = std::make_unique<RunnerModule>(pid, sockets[0]);
        module->load(bytes);
        return module;
    }
};

}  // namespace

bool torchScriptRuntimeIsBuilt() {
#ifdef TOVRIN_TORCHSCRIPT_RUNNER
    return true;
#else
    return false;
#endif
}

// From the folder of the Tovrin library: the installed layout, else the build tree's.
std::filesystem::path torchScriptRunnerPath() {
    Dl_info info{};
    std::filesystem::path library;
    // Asks the dynamic loader which file this very function was loaded from; library stays empty
    // when it cannot tell.
    if (::dladdr(reinterpret_cast<void*>(&torchScriptRunnerPath), &info) != 0 && info.dli_fname) library = info.dli_fname;
    const auto folder = library.parent_path();
#ifdef TOVRIN_TORCHSCRIPT_RUNNER
    const auto installed = (folder / TOVRIN_TORCHSCRIPT_RUNNER).lexically_normal();
    std::error_code ignored;
    // The error_code form makes a path that cannot be examined count as absent instead of
    // throwing.
    if (std::filesystem::exists(installed, ignored)) return installed;
#endif
    // A library in /usr/lib gives /usr/libexec/tovrin/tovrin-torchscript-runner. The path is
    // returned without a check that it exists; a missing runner shows up when it is spawned.
    return (folder / ".." / "libexec" / "tovrin" / "tovrin-torchscript-runner").lexically_normal();
}

TorchScriptRuntime& torchScriptRuntime() {
    static RunnerRuntime runtime;
    return runtime;
}

}  // namespace tovrin
