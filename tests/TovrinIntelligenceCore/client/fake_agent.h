/*
 * Listens on a Unix socket with one accept thread and gives each accepted connection its own
 * thread, which takes at most one request, records it and answers it. Tests queue steps with
 * script(), run the client in the same process, then read back what arrived. One lock guards the
 * script, the records and the counts of refusals and silent holds. The destructor raises a stop
 * flag, wakes the threads that are blocked and joins them, so none outlives the object.
 */
#pragma once
// A scripted agent on a real socket for the client tests: each connection
// takes the next step of the script; without one, a real request handler answers.

#include "tests/support/temp_folder.h"
#include "tests/support/wait_deadline.h"
#include "TovrinIntelligenceCore/client/detail/agent_socket.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace tovrin::testing {

inline constexpr const char* kAgentHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

using TempDir = ::tovrin::test::TempFolder;

inline std::string dataFrame(std::string_view json) { return detail::replyFrame(IntelligenceAgentReply::data(std::string(json))); }
inline std::string errorFrame(std::uint32_t code) { return detail::replyFrame(IntelligenceAgentReply::error(code)); }

// Agent and client run in one process, so a peer requirement that names this path fits the agent's
// end of the socket.
inline std::filesystem::path selfExecutable() { return std::filesystem::read_symlink("/proc/self/exe"); }

class FakeAgent {
public:
    // serve() looks at refuse first, then hangUp, silent and late, so when several are set the
    // earliest in that order decides. A step with no flag and an empty frame sends nothing and
    // closes.
    struct Step {
        std::string frame = {};  // sent as is after the request arrived
        bool late = false;     // send only once the client has given up and hung up
        bool silent = false;   // never answer; hold until the client hangs up
        bool hangUp = false;   // close without a reply
        bool refuse = false;   // close at once, the request unread (an agent with no room)
    };
    struct Request {
        std::uint8_t op;
        std::string body;
    };

    explicit FakeAgent(std::filesystem::path socketPath)
        : m_path(std::move(socketPath)), m_handler("agent-1", kAgentHash, [this] { return snapshot; }) {
        sockaddr_un address{};
        socklen_t length = 0;
        if (detail::socketAddress(m_path, address, length) != 0) throw std::runtime_error("socket path");
        m_listen = detail::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (::bind(m_listen.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listen.get(), 16) != 0)
            throw std::runtime_error("bind");
        m_wake = detail::UniqueFd(::eventfd(0, EFD_CLOEXEC));
        if (m_wake.get() < 0) throw std::runtime_error("eventfd");
        // Started last because the steps above can throw, and destroying a joinable std::thread
        // while unwinding ends the process.
        m_accept = std::thread([this] { acceptLoop(); });
    }
    ~FakeAgent() {
        // Set before the wake-ups, so an accept that fails because of the shutdown finds the flag
        // and the loop returns instead of retrying.
        m_stop = true;
        // Nothing reads the eventfd, so this one write keeps it readable for each holding thread,
        // even one that starts its hold afterwards.
        const std::uint64_t one = 1;
        (void)!::write(m_wake.get(), &one, sizeof one);  // ends every hold
        ::shutdown(m_listen.get(), SHUT_RDWR);
        m_accept.join();
        for (auto& t : m_connections) t.join();
        ::unlink(m_path.c_str());
    }

    void script(std::vector<Step> steps) {
        std::lock_guard guard(m_lock);
        m_script.insert(m_script.end(), steps.begin(), steps.end());
    }
    std::vector<Request> requests() {
        std::lock_guard guard(m_lock);
        return m_requests;
    }
    int count(IntelligenceAgentOperation op) {
        int n = 0;
        // requests() takes m_lock itself, so this must not be called with the lock held. Refused
        // connections left no record and are not counted.
        for (const auto& r : requests()) n += r.op == static_cast<std::uint8_t>(op);
        return n;
    }
    int connections() const { return m_connectionCount; }
    int refused() {
        std::lock_guard guard(m_lock);
        return m_refused;
    }
    // True once count silent steps have taken their request and are holding;
    // false after the bound.
    bool waitForSilentHolds(int count, std::chrono::milliseconds bound = test::eventWait()) {
        std::unique_lock guard(m_lock);
        // m_silentHolds never goes down, so count means holds since construction, not those still
        // open.
        return m_holdsChanged.wait_for(guard, bound, [&] { return m_silentHolds >= count; });
    }

    // Connection threads read this without the lock, so set it before sending the request whose
    // reply should carry it.
    IntelligenceAgentStatusSnapshot snapshot{3, IntelligenceAgentRunState::idle, 1, 2};

private:
    void acceptLoop() {
        while (!m_stop) {
            int fd = ::accept4(m_listen.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (m_stop) return;
                continue;
            }
            ++m_connectionCount;
            // A thread per connection lets a silent or late step hold its client while later
            // connections are still served.
            m_connections.emplace_back([this, fd] { serve(detail::UniqueFd(fd)); });
        }
    }

    void serve(detail::UniqueFd fd) {
        {
            std::lock_guard guard(m_lock);
            // Only a refusal at the front is taken before reading. Another kind of step stays
            // queued until a request is complete, so a client that connects and leaves does not
            // use it up.
            if (!m_script.empty() && m_script.front().refuse) {
                m_script.pop_front();
                ++m_refused;
                return;
            }
        }
        const auto deadline = std::chrono::steady_clock::now() + test::eventWait();
        unsigned char header[5];
        if (detail::readExact(fd.get(), header, 5, deadline).status != detail::IoStatus::ok) return;
        // The operation byte is followed by a 32-bit big-endian length: 01 00 00 00 10 announces
        // operation 1 with a 16-byte body.
        std::string body(detail::readBigEndian32(header + 1), '\0');
        if (detail::readExact(fd.get(), body.data(), body.size(), deadline).status != detail::IoStatus::ok) return;
        std::optional<Step> step;
        {
            std::lock_guard guard(m_lock);
            m_requests.push_back({header[0], body});
            if (!m_script.empty()) {
                step = m_script.front();
                m_script.pop_front();
            }
        }
        if (!step) {
            step = Step{};
            // Whatever is neither handshake nor status goes to control, which is given the body
            // and snapshot but not the operation.
            auto op = intelligenceAgentOperationFromByte(header[0]);
            IntelligenceAgentReply reply = op == IntelligenceAgentOperation::handshake ? m_handler.handshake(body)
                                           : op == IntelligenceAgentOperation::status ? m_handler.status(body)
                                                                                      : m_handler.control(body, snapshot);
            step->frame = detail::replyFrame(reply);
        }
        if (step->hangUp) return;
        if (step->silent) {
            {
                std::lock_guard guard(m_lock);
                ++m_silentHolds;
            }
            m_holdsChanged.notify_all();
            waitForHangUp(fd.get());
            return;
        }
        if (step->late && !waitForHangUp(fd.get())) return;
        // The result is ignored: after a late step the client has already closed its end, so this
        // write may well fail.
        detail::writeAll(fd.get(), step->frame.data(), step->frame.size(), std::chrono::steady_clock::now() + test::eventWait());
    }

    // Blocks until the client closes its end (true) or the agent stops (false).
    bool waitForHangUp(int fd) {
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN | POLLRDHUP, 0}, {m_wake.get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (fds[1].revents) return false;
            char c;
            const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
            // Zero is the client's orderly close, and an error such as ECONNRESET counts as one
            // too. A stray byte is dropped and the wait goes on.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
        }
    }

    std::filesystem::path m_path;
    IntelligenceAgentRequestHandler m_handler;
    detail::UniqueFd m_listen;
    std::thread m_accept;
    std::vector<std::thread> m_connections;  // only touched by the accept thread until the destructor
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connectionCount{0};
    detail::UniqueFd m_wake;  // readable once the agent stops
    std::mutex m_lock;
    std::condition_variable m_holdsChanged;
    int m_silentHolds = 0;            // guarded by m_lock
    int m_refused = 0;                // guarded by m_lock
    std::deque<Step> m_script;        // guarded by m_lock
    std::vector<Request> m_requests;  // guarded by m_lock
};

}  // namespace tovrin::testing
