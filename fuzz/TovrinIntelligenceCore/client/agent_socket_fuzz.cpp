// The agent's wire format as a byte stream in arbitrary splits, both ways:
// request frames written to the agent's listener (peer check, frame header,
// bound, body, the request handler behind it), and reply frames a fake agent
// writes back to the application's socket transport. Both ends live in this
// process, which each end's peer check accepts as the expected executable.
// Input: one byte choosing the direction (and, towards the transport, the
// operation), one byte of split count, that many split lengths, the stream.
#include "fuzz/support/fuzz_support.h"

#include "TovrinIntelligenceCore/client/detail/agent_socket.h"
#include "TovrinIntelligenceCore/client/intelligence_agent_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace tovrin;

namespace {

const IntelligenceAgentProtocolCodec kCodec;
const std::string kSha256(64, 'b');

IntelligenceAgentStatusSnapshot currentSnapshot() {
    return {IntelligenceAgentProtocol::currentVersion, IntelligenceAgentRunState::idle, 0, 3};
}

IntelligencePeerRequirement thisExecutable() {
    return IntelligencePeerRequirement::adHocDevelopment(std::filesystem::read_symlink("/proc/self/exe"));
}

// The agent: the real request handler behind the real listener.
const std::filesystem::path& listenerSocket() {
    static const IntelligenceAgentRequestHandler handler("9", kSha256, currentSnapshot);
    static const std::filesystem::path path = fuzz::temporaryFolder() / "agent" / "agent.sock";
    static const auto listener = [] {
        IntelligenceAgentListener::Options options;
        options.requestTimeout = std::chrono::milliseconds(500);
        auto listening = IntelligenceAgentListener::listen(
            path, thisExecutable(),
            [](IntelligenceAgentOperation operation, std::string_view request) {
                switch (operation) {
                case IntelligenceAgentOperation::handshake: return handler.handshake(request);
                case IntelligenceAgentOperation::status: return handler.status(request);
                default: return handler.control(request, currentSnapshot());
                }
            },
            options);
        if (!std::holds_alternative<std::unique_ptr<IntelligenceAgentListener>>(listening)) std::abort();
        return std::move(std::get<std::unique_ptr<IntelligenceAgentListener>>(listening));
    }();
    (void)listener;
    return path;
}

sockaddr_un addressOf(const std::filesystem::path& path, socklen_t& length) {
    sockaddr_un address{};
    if (detail::socketAddress(path, address, length) != 0) std::abort();
    return address;
}

std::vector<std::string_view> split(fuzz::Input& input) {
    std::vector<std::size_t> lengths(input.choice(8));
    for (auto& length : lengths) length = input.byte() + 1u;
    std::string_view stream = input.rest();
    std::vector<std::string_view> pieces;
    for (std::size_t length : lengths) {
        if (stream.empty()) break;
        pieces.push_back(stream.substr(0, length));
        stream.remove_prefix(pieces.back().size());
    }
    if (!stream.empty()) pieces.push_back(stream);
    return pieces;
}

void writePieces(int fd, const std::vector<std::string_view>& pieces) {
    for (auto piece : pieces)
        while (!piece.empty()) {
            const ssize_t written = ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
            if (written <= 0) return;  // the other end stopped reading
            piece.remove_prefix(std::size_t(written));
        }
}

std::string readToEnd(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 5000);
        if (ready < 0 && errno == EINTR) continue;  // libFuzzer's timer
        TOVRIN_FUZZ_CHECK(ready > 0);               // the listener answers or hangs up
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return bytes;
        bytes.append(buffer, std::size_t(got));
    }
}

// A request stream to the listener: nothing comes back for a frame that never
// completes; otherwise exactly one well-formed reply frame.
void towardsListener(const std::vector<std::string_view>& pieces) {
    const std::filesystem::path& path = listenerSocket();
    socklen_t length = 0;
    const sockaddr_un address = addressOf(path, length);
    detail::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) std::abort();
    writePieces(fd.get(), pieces);
    ::shutdown(fd.get(), SHUT_WR);
    const std::string reply = readToEnd(fd.get());

    std::string stream;
    for (auto piece : pieces) stream.append(piece);
    if (reply.empty()) return;
    TOVRIN_FUZZ_CHECK(stream.size() >= detail::kFrameHeaderBytes);
    TOVRIN_FUZZ_CHECK(reply.size() >= detail::kFrameHeaderBytes);
    const auto* header = reinterpret_cast<const unsigned char*>(reply.data());
    const std::uint32_t bodyLength = detail::readBigEndian32(header + 1);
    TOVRIN_FUZZ_CHECK(reply.size() == detail::kFrameHeaderBytes + bodyLength);
    if (header[0] == detail::kReplyError) {
        TOVRIN_FUZZ_CHECK(bodyLength == 4);
        const std::uint32_t code = detail::readBigEndian32(header + detail::kFrameHeaderBytes);
        TOVRIN_FUZZ_CHECK(code >= 1 && code <= 3);
        return;
    }
    TOVRIN_FUZZ_CHECK(header[0] == detail::kReplyData);
    const std::string_view body = std::string_view(reply).substr(detail::kFrameHeaderBytes);
    const auto operation = intelligenceAgentOperationFromByte(static_cast<std::uint8_t>(stream[0]));
    TOVRIN_FUZZ_CHECK(operation.has_value());
    if (*operation == IntelligenceAgentOperation::handshake)
        TOVRIN_FUZZ_CHECK(std::holds_alternative<IntelligenceAgentHandshakeResponse>(kCodec.decode<IntelligenceAgentHandshakeResponse>(body)));
    else
        TOVRIN_FUZZ_CHECK(std::holds_alternative<IntelligenceAgentStatusSnapshot>(kCodec.decode<IntelligenceAgentStatusSnapshot>(body)));
}

// A reply stream from a fake agent to the application's transport: the
// transport returns the body of a complete data frame within the bound, and
// fails otherwise.
void towardsTransport(IntelligenceAgentOperation operation, const std::vector<std::string_view>& pieces) {
    static const std::filesystem::path path = fuzz::temporaryFolder() / "fake" / "agent.sock";
    static const int listening = [] {
        if (detail::checkSocketFolder(path.parent_path(), true) != 0) std::abort();
        socklen_t length = 0;
        const sockaddr_un address = addressOf(path, length);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0) std::abort();
        return fd;
    }();
    static UnixSocketIntelligenceAgentTransport transport(path, 1.0, thisExecutable());

    std::thread agent([&] {
        detail::UniqueFd connection(::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection.valid()) return;
        unsigned char header[detail::kFrameHeaderBytes];
        if (::recv(connection.get(), header, sizeof header, MSG_WAITALL) != sizeof header) return;
        std::string body(detail::readBigEndian32(header + 1), '\0');
        if (!body.empty() && ::recv(connection.get(), body.data(), body.size(), MSG_WAITALL) != ssize_t(body.size())) return;
        writePieces(connection.get(), pieces);
    });
    const auto outcome = transport.request(operation, "{}");
    agent.join();

    std::string stream;
    for (auto piece : pieces) stream.append(piece);
    const auto* reply = std::get_if<std::string>(&outcome);
    if (!reply) return;
    TOVRIN_FUZZ_CHECK(stream.size() >= detail::kFrameHeaderBytes && stream[0] == char(detail::kReplyData));
    const std::uint32_t bodyLength = detail::readBigEndian32(reinterpret_cast<const unsigned char*>(stream.data()) + 1);
    TOVRIN_FUZZ_CHECK(bodyLength <= IntelligenceAgentProtocol::maximumMessageBytes);
    TOVRIN_FUZZ_CHECK(*reply == stream.substr(detail::kFrameHeaderBytes, bodyLength));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const unsigned direction = input.choice(5);
    const auto pieces = split(input);
    if (direction == 0)
        towardsListener(pieces);
    else
        towardsTransport(static_cast<IntelligenceAgentOperation>(direction), pieces);
    return 0;
}
