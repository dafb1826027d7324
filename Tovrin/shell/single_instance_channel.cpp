/*
 * Carries a request from a later process over a Unix socket to the process holding the lock, and
 * the answer back. The client side writes one line and polls for one line in return. On the
 * holder's side a claim owns the lock, the socket file and the listening descriptor. A receiver on
 * its own thread checks and decodes connections, then posts requests to the server's thread, where
 * they are kept until serving starts and then dispatched. Answers return by connection number, 0
 * meaning that the client was already answered.
 */
#include "Tovrin/shell/single_instance_channel.h"

#include "Tovrin/core/private_runtime_folder.h"
#include "Tovrin/externalopen/external_open_router.h"
#include "Tovrin/files/standardized_path.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace tovrin {

namespace {

// These words go over the wire and serve both encoding and decoding, so renaming one breaks the
// exchange with a process that still uses the old word.
constexpr json::EnumNames<SingleInstanceRequest::Verb, 5> kVerbNames{{
    {SingleInstanceRequest::Verb::open, "open"},
    {SingleInstanceRequest::Verb::openFolders, "openFolders"},
    {SingleInstanceRequest::Verb::transcribeOnce, "transcribeOnce"},
    {SingleInstanceRequest::Verb::transcribeOnceAction, "transcribeOnceAction"},
    {SingleInstanceRequest::Verb::openAction, "openAction"},
}};

bool isAction(SingleInstanceRequest::Verb verb) {
    return verb == SingleInstanceRequest::Verb::transcribeOnceAction || verb == SingleInstanceRequest::Verb::openAction;
}

// Paths travel percent-encoded, so a name that is not UTF-8 arrives as the same bytes.
std::string encodePath(const std::filesystem::path& path) {
    // Slashes stay readable: "/a b" becomes "/a%20b", and a lone byte 0xFF becomes "%FF", which
    // keeps the JSON text valid UTF-8.
    return QByteArray::fromStdString(path.string()).toPercentEncoding("/").toStdString();
}

std::string decodePath(const std::string& text) {
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
}

// No refusal gives {"ok":true}; an empty refusal text still counts as a refusal. The client reads
// until the newline, so a reply without it would leave the client waiting.
std::string replyLine(const std::optional<std::string>& refusal) {
    Json reply = {{"ok", !refusal}};
    if (refusal) reply["refusal"] = *refusal;
    return json::encodeCompact(reply) + "\n";
}

// A file descriptor closed when it goes.
struct Descriptor {
    // -1 means nothing to close, so the result of a failed connect can be stored here as it is.
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// A connected stream socket to `path`, or -1 with errno set (ENAMETOOLONG
// for a path the address cannot hold).
int connectChannelSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating NUL needs a byte too: with Linux's 108-byte sun_path, 107 characters fit and
    // 108 are refused.
    if (path.size() >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // close() may overwrite errno, and the callers choose their outcome by the error of
        // connect().
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Reads errno as it stands, so callers build the text before release() makes further system calls.
std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::string encodeSingleInstanceRequest(const SingleInstanceRequest& request) {
    Json paths = Json::array();
    for (const auto& path : request.paths) paths.push_back(encodePath(path));
    Json line{{"version", kSingleInstanceProtocolVersion}, {"verb", json::enumRaw(request.verb, kVerbNames)}, {"paths", paths}};
    // Written for this verb alone, because the decoder refuses the member on any other verb, even
    // with the value false.
    if (request.verb == SingleInstanceRequest::Verb::transcribeOnceAction) line["replaceExisting"] = request.replaceExisting;
    return json::encodeCompact(line) + "\n";
}

SingleInstanceRequest decodeSingleInstanceRequest(std::string_view line) {
    // The newline is optional here, so a line decodes the same with or without its ending.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    // With exceptions turned off, a syntax error gives a discarded value, which the next check
    // turns into a DecodingError.
    const Json value = Json::parse(line, nullptr, false);
    if (value.is_discarded() || !value.is_object()) throw json::DecodingError("the request is not a JSON object");
    if (json::requireInt64(value, "version") != kSingleInstanceProtocolVersion)
        throw json::DecodingError("the request's version is not " + std::to_string(kSingleInstanceProtocolVersion));
    SingleInstanceRequest request;
    request.verb = json::decodeMember(value, "verb", [](const Json& verb) { return json::decodeEnum(verb, kVerbNames); });
    const Json& paths = json::require(value, "paths");
    if (!paths.is_array())
        throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {"paths"}, "\"paths\" is not an array");
    std::vector<std::string> given;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!paths[i].is_string())
            throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {"paths", i}, "a path is not a string");
        // The checks below look at the decoded bytes: "%2Fhome" passes as "/home", while "home" is
        // refused.
        std::string path = decodePath(paths[i].get<std::string>());
        if (path.empty() || path.front() != '/')
            throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, {"paths", i}, "a path is not absolute");
        // "%00" arrives as a NUL byte, which would cut the path short at the first system call.
        if (!isAbsolutePathText(path))
            throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, {"paths", i}, "a path holds a NUL byte");
        given.push_back(std::move(path));
    }
    // A bad path has thrown before this point, so a request is taken with all its paths or not at
    // all.
    request.paths = externalOpenPaths(given, "/");
    if (const auto replace = value.find("replaceExisting"); replace != value.end()) {
        if (request.verb != SingleInstanceRequest::Verb::transcribeOnceAction || !replace->is_boolean())
            throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, {"replaceExisting"},
                                      "\"replaceExisting\" belongs to a Transcribe Once action as a Boolean");
        request.replaceExisting = replace->get<bool>();
    }
    return request;
}

std::optional<std::filesystem::path> singleInstanceFolder(const char* runtimeDirectory) {
    // A null, empty or relative value means no channel; the caller gets nothing rather than an
    // error.
    if (!runtimeDirectory || runtimeDirectory[0] != '/') return std::nullopt;
    return PrivateRuntimeFolder::folderInRuntimeDirectory(runtimeDirectory);
}

// ---- The claim

SingleInstanceClaim SingleInstanceClaim::take(const std::filesystem::path& folder) {
    // A fresh claim starts as failed, so an error return below needs to set the problem text
    // alone. The lock comes first: whoever holds it may remove and rebind the socket file without
    // racing another process that takes the same lock.
    SingleInstanceClaim claim;
    const std::string lockPath = (folder / kSingleInstanceLockName).string();
    // O_NOFOLLOW makes the open fail if the name is a symbolic link. The lock file is left in
    // place on release, so that later processes lock the same file; removing it could let two
    // processes each hold a lock on a different file of the same name.
    claim.m_lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (claim.m_lock < 0) {
        claim.m_problem = errnoText("the channel's lock could not be opened");
        return claim;
    }
    int locked;
    do {
        // LOCK_NB returns at once instead of waiting for the holder; the loop repeats just for a
        // call cut short by a signal.
        locked = ::flock(claim.m_lock, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // EWOULDBLOCK alone proves that somebody else holds the lock. Any other error stays a
        // failure with its text.
        if (errno == EWOULDBLOCK) claim.m_outcome = Outcome::anotherInstance;
        else claim.m_problem = errnoText("the channel's lock could not be taken");
        claim.release();
        return claim;
    }
    const std::string path = (folder / kSingleInstanceSocketName).string();
    // A server of an older build holds no lock: a live one keeps its socket.
    if (const int probe = connectChannelSocket(path); probe >= 0) {
        ::close(probe);
        claim.m_outcome = Outcome::anotherInstance;
        claim.release();
        return claim;
    } else if (errno == ENAMETOOLONG) {
        claim.m_problem = "the socket path is too long";
        claim.release();
        return claim;
    }
    // Nobody answers on it: a socket left by a process that is gone.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        claim.m_problem = errnoText("a stale socket could not be removed");
        claim.release();
        return claim;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The probe above has already returned for a path that does not fit, so this copy, with its
    // NUL, stays within sun_path.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    claim.m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (claim.m_listener < 0) {
        claim.m_problem = errnoText("no socket");
        claim.release();
        return claim;
    }
    if (::bind(claim.m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        claim.m_problem = errnoText("the socket could not be bound");
        claim.release();
        return claim;
    }
    // Set after bind() succeeded: release() unlinks whatever is named here, and before this point
    // the file would not be this claim's own.
    claim.m_socketPath = path;
    // Inside a 0700 folder already; the socket itself is the user's alone too.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(claim.m_listener, SOMAXCONN) != 0) {
        claim.m_problem = errnoText("the socket could not listen");
        claim.release();
        return claim;
    }
    // Reached last, so a claim reports claimed only with the lock held and the socket listening.
    claim.m_outcome = Outcome::claimed;
    return claim;
}

// The member initialisers have already put this object in its empty state, so the release() inside
// the assignment finds nothing to close.
SingleInstanceClaim::SingleInstanceClaim(SingleInstanceClaim&& other) noexcept { *this = std::move(other); }

SingleInstanceClaim& SingleInstanceClaim::operator=(SingleInstanceClaim&& other) noexcept {
    if (this == &other) return *this;
    // Gives up the channel held so far before taking the other's. Assigning an empty claim is
    // therefore a way to let go, which stopReceiving() uses.
    release();
    m_outcome = std::exchange(other.m_outcome, Outcome::failed);
    m_problem = std::move(other.m_problem);
    m_socketPath = std::move(other.m_socketPath);
    m_lock = std::exchange(other.m_lock, -1);
    m_listener = std::exchange(other.m_listener, -1);
    // A moved-from path has no guaranteed value. Left filled, it would make the other's destructor
    // unlink the socket file that now belongs here.
    other.m_socketPath.clear();
    return *this;
}

SingleInstanceClaim::~SingleInstanceClaim() { release(); }

void SingleInstanceClaim::release() noexcept {
    // Each descriptor is set to -1 as it is closed, so a second call does nothing. This matters
    // because take() releases on errors and the destructor releases again.
    if (m_listener >= 0) ::close(std::exchange(m_listener, -1));
    // Removed while the lock is still held, so no newer instance's socket goes.
    if (!m_socketPath.empty()) ::unlink(m_socketPath.c_str());
    m_socketPath.clear();
    if (m_lock >= 0) ::close(std::exchange(m_lock, -1));
}

// ---- The later process

SingleInstanceReply sendSingleInstanceRequest(const std::filesystem::path& folder, const SingleInstanceRequest& request,
                                              std::chrono::milliseconds timeout) {
    Descriptor socket{connectChannelSocket((folder / kSingleInstanceSocketName).string())};
    if (socket.fd < 0) {
        // No socket, or one nobody listens on: this process is the first.
        if (errno == ENOENT || errno == ECONNREFUSED) return {};
        if (errno == ENAMETOOLONG) return {SingleInstanceReply::Outcome::failed, "the socket path is too long"};
        return {SingleInstanceReply::Outcome::failed, std::strerror(errno)};
    }
    const std::string line = encodeSingleInstanceRequest(request);
    for (std::size_t written = 0; written < line.size();) {
        // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE would end this
        // process by default. One call may take just part of the line, so the loop goes on from
        // what was written.
        const ssize_t n = ::send(socket.fd, line.data() + written, line.size() - written, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {SingleInstanceReply::Outcome::failed, "the running Tovrin did not take the request"};
        written += static_cast<std::size_t>(n);
    }
    std::string answer;
    // The time limit starts once the request is written and covers the wait for the whole answer.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (answer.find('\n') == std::string::npos) {
        // Recomputed on each pass against a fixed deadline, so signals and partial answers do not
        // extend the wait. The cast rounds down: with 0.6 ms left it gives 0, which counts as
        // expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {SingleInstanceReply::Outcome::failed, "the running Tovrin did not answer in time"};
        pollfd waiting{socket.fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // Nothing to read yet; the check at the top of the loop reports the timeout once the
        // deadline has passed.
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(socket.fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {SingleInstanceReply::Outcome::failed, "the running Tovrin closed the connection unanswered"};
        answer.append(buffer, static_cast<std::size_t>(n));
        // Bounds the memory an endless answer can take; what has arrived so far goes to the
        // parser.
        if (answer.size() > kMaximumRequestBytes) break;
    }
    // If the loop ended without a newline, find() gives npos and the whole buffer is parsed. Text
    // that is not JSON comes back discarded and fails the object check below.
    const Json reply = Json::parse(answer.substr(0, answer.find('\n')), nullptr, false);
    if (!reply.is_object() || !reply.contains("ok") || !reply["ok"].is_boolean())
        return {SingleInstanceReply::Outcome::failed, "the running Tovrin answered something else"};
    if (reply["ok"].get<bool>()) {
        // The result is optional: a plain {"ok":true} is still answered, with a null result. A
        // result that is not an object is treated like a missing one.
        const auto result = reply.find("result");
        return {SingleInstanceReply::Outcome::answered, {},
                result != reply.end() && result->is_object() ? *result : Json()};
    }
    // A refusal without a usable text remains a refusal, with an empty string for the caller to
    // handle.
    const auto refusal = reply.find("refusal");
    return {SingleInstanceReply::Outcome::refused,
            refusal != reply.end() && refusal->is_string() ? refusal->get<std::string>() : std::string()};
}

// ---- The running instance

namespace detail {

// What the channel's thread and the server's share.
struct ChannelShared {
    // The server's thread writes the guarded fields and the channel's thread reads them, copying
    // them out under the lock.
    std::mutex mutex;
    bool serving = false;                      // guarded by mutex
    SingleInstanceServer::PeerUid peerUid;     // guarded by mutex
    std::chrono::milliseconds readLimit{5000};  // guarded by mutex
    // Set on the channel's thread and read by isListening() without the mutex, hence atomic.
    std::atomic<bool> listening{false};
};

// The channel's accepting side, on its own thread: connections checked
// and read there; requests posted to the server's thread, answers posted
// back by connection number.
class ChannelReceiver final : public QObject {
public:
    using Received = std::function<void(SingleInstanceRequest request, std::uint64_t connection)>;
    using Refused = std::function<void(QString reason)>;

    ChannelReceiver(std::shared_ptr<ChannelShared> shared, Received received, Refused refused)
        : m_shared(std::move(shared)), m_received(std::move(received)), m_refused(std::move(refused)) {}
    ~ChannelReceiver() override { m_shared->listening = false; }

    // Runs on the channel's thread, so that the QLocalServer created here belongs to it. Takes
    // over the descriptor: Qt owns it after a successful listen, and it is closed here after a
    // failed one.
    bool start(int descriptor) {
        m_server = new QLocalServer(this);
        connect(m_server, &QLocalServer::newConnection, this, &ChannelReceiver::acceptConnections);
        const bool listening = m_server->listen(static_cast<qintptr>(descriptor));
        if (!listening) ::close(descriptor);
        m_shared->listening = listening;
        return listening;
    }

    void reply(std::uint64_t connection, const std::string& line) {
        // An unknown number is ignored, which covers a request already answered. Erasing the entry
        // before writing lets each connection be answered once at most; the pointer is null if the
        // client has hung up meanwhile.
        const auto found = m_waiting.find(connection);
        if (found == m_waiting.end()) return;
        const QPointer<QLocalSocket> socket = found->second;
        m_waiting.erase(found);
        if (socket) writeAndClose(socket, line);
    }

    // Every request waiting for its answer gets `line`; nothing more is taken.
    void refuseAllAndClose(const std::string& line) {
        m_server->close();
        m_shared->listening = false;
        // The map is emptied first, so a reply() posted later finds no entry and writes nothing
        // more.
        auto waiting = std::exchange(m_waiting, {});
        for (auto& [connection, socket] : waiting)
            if (socket) writeAndClose(socket, line);
        // Connections still sending are dropped unanswered.
        for (QLocalSocket* socket : findChildren<QLocalSocket*>())
            if (socket->state() == QLocalSocket::ConnectedState && socket->bytesToWrite() == 0) socket->abort();
    }

private:
    static void writeAndClose(QLocalSocket* socket, const std::string& line) {
        // disconnectFromServer() lets bytes still in the buffer go out before it closes, where
        // abort() would discard them.
        socket->write(QByteArray::fromStdString(line));
        socket->flush();
        socket->disconnectFromServer();
    }

    void drop(QLocalSocket* socket, const QString& reason) {
        m_refused(reason);
        socket->abort();
        // drop() runs inside slots called by the socket or its timer, so the socket must outlive
        // the current call. The disconnected signal may ask for deleteLater() as well; it is still
        // deleted once.
        socket->deleteLater();
    }

    void acceptConnections() {
        // One newConnection signal may stand for several pending connections, so the queue is
        // emptied.
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            // As a child of the receiver, the socket is found by refuseAllAndClose() and is
            // destroyed with the receiver on this thread.
            socket->setParent(this);
            SingleInstanceServer::PeerUid peerUid;
            std::chrono::milliseconds readLimit{};
            {
                // Copied out, so the peer check runs without the mutex held; a changed check or
                // limit applies from the next connection on.
                std::lock_guard lock(m_shared->mutex);
                peerUid = m_shared->peerUid;
                readLimit = m_shared->readLimit;
            }
            const std::optional<uid_t> uid = peerUid ? peerUid(static_cast<int>(socket->socketDescriptor())) : std::nullopt;
            // A uid that cannot be determined is treated like a foreign one.
            if (!uid || *uid != ::getuid()) {
                drop(socket, QStringLiteral("a connection from another user"));
                continue;
            }
            // A child of the socket, so it goes with it. It runs once from acceptance and is not
            // restarted by partial data, so a slow sender cannot stretch the limit.
            auto* limit = new QTimer(socket);
            limit->setSingleShot(true);
            connect(limit, &QTimer::timeout, socket, [this, socket] { drop(socket, QStringLiteral("no request in time")); });
            limit->start(readLimit);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, limit] {
                // Waits for a whole line or for more than the limit, 1048576 bytes, without one;
                // readRequest() tells the two apart.
                if (!socket->canReadLine() && socket->bytesAvailable() <= static_cast<qint64>(kMaximumRequestBytes)) return;
                // The limit is for sending alone. Left running, it would drop a client that is
                // waiting for a slow answer. The disconnect below makes this the connection's one
                // request, whatever bytes follow.
                limit->stop();
                disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
                readRequest(socket);
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void readRequest(QLocalSocket* socket) {
        // Reached without a newline only because the size limit was passed.
        if (!socket->canReadLine()) {
            drop(socket, QStringLiteral("a request over the size limit"));
            return;
        }
        // One byte more than the limit leaves room for the newline after a request of exactly the
        // maximum size.
        const QByteArray line = socket->readLine(static_cast<qint64>(kMaximumRequestBytes) + 1);
        SingleInstanceRequest request;
        // Caught here because an exception must not travel out of a slot through Qt's event loop.
        try {
            request = decodeSingleInstanceRequest(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
        } catch (const std::exception& error) {
            drop(socket, QStringLiteral("a malformed request: ") + QString::fromUtf8(error.what()));
            return;
        }
        bool starting = false;
        {
            std::lock_guard lock(m_shared->mutex);
            // serve() may set the flag right after this read. The request then still reaches the
            // handler; if it was acknowledged here, connection 0 keeps a second answer from being
            // sent.
            starting = !m_shared->serving;
        }
        const bool acknowledged = starting && SingleInstanceServer::isAcknowledgedWhileStarting(request);
        if (starting)
            LogSink::write(kAppLogSubsystem, "App", LogLevel::notice,
                           std::string("A later launch's request (") + json::enumRaw(request.verb, kVerbNames) + ") is kept until Tovrin is ready" +
                               (acknowledged ? ", acknowledged" : ""));
        std::uint64_t connection = 0;
        if (acknowledged) {
            // The client is released before any handler has seen the request, so later errors
            // cannot reach it.
            writeAndClose(socket, replyLine(std::nullopt));
        } else {
            connection = m_nextConnection++;
            m_waiting.emplace(connection, socket);
        }
        // Runs on this thread; the callback set by receive() posts the request to the server's
        // thread.
        m_received(std::move(request), connection);
    }

    std::shared_ptr<ChannelShared> m_shared;
    Received m_received;
    Refused m_refused;
    QLocalServer* m_server = nullptr;
    // Used on the channel's thread alone, so it needs no lock. An entry stays after its client
    // hangs up, with a null pointer, until the answer or the general refusal removes it.
    std::unordered_map<std::uint64_t, QPointer<QLocalSocket>> m_waiting;
    // Starts at 1 because 0 marks a request that is already acknowledged.
    std::uint64_t m_nextConnection = 1;
};

}  // namespace detail

SingleInstanceServer::SingleInstanceServer(std::filesystem::path folder, Handler handler, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_handler(std::move(handler)),
      m_shared(std::make_shared<detail::ChannelShared>()) {
    // No lock is needed yet: the channel's thread has not started.
    m_shared->peerUid = peerCredentialsUid;
    m_thread.setObjectName(QStringLiteral("tovrin-single-instance"));
}

// The thread must have ended before the members go, since destroying a running QThread is fatal.
SingleInstanceServer::~SingleInstanceServer() { stopReceiving(); }

void SingleInstanceServer::setPeerUid(PeerUid peerUid) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->peerUid = std::move(peerUid);
}

void SingleInstanceServer::setReadLimit(std::chrono::milliseconds limit) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->readLimit = limit;
}

std::optional<uid_t> SingleInstanceServer::peerCredentialsUid(int descriptor) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    // A result of another length is not a whole ucred, so its uid is not used.
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials))
        return std::nullopt;
    return credentials.uid;
}

bool SingleInstanceServer::isAcknowledgedWhileStarting(const SingleInstanceRequest& request) {
    // A plain open may come without paths, as from a bare start, and is still acknowledged. The
    // open-folders verb needs at least one path for that; the remaining verbs wait for a real
    // answer.
    switch (request.verb) {
    case SingleInstanceRequest::Verb::open: return true;
    case SingleInstanceRequest::Verb::openFolders: return !request.paths.empty();
    default: return false;
    }
}

bool SingleInstanceServer::isListening() const { return m_receiver && m_shared->listening; }

SingleInstanceServer::ListenResult SingleInstanceServer::listen() {
    // A second take() would open the lock file anew, and flock() would see this process's own lock
    // as held by another instance.
    if (isListening()) return ListenResult::listening;
    SingleInstanceClaim claim = SingleInstanceClaim::take(m_folder);
    switch (claim.outcome()) {
    case SingleInstanceClaim::Outcome::claimed: break;
    case SingleInstanceClaim::Outcome::anotherInstance: return ListenResult::anotherInstance;
    case SingleInstanceClaim::Outcome::failed: return ListenResult::failed;
    }
    if (!receive(std::move(claim))) return ListenResult::failed;
    serve();
    return ListenResult::listening;
}

bool SingleInstanceServer::receive(SingleInstanceClaim claim) {
    // The claim is passed by value, so a refused one is destroyed on return, which releases
    // whatever it held.
    if (m_receiver || claim.outcome() != SingleInstanceClaim::Outcome::claimed) return false;
    // The claim keeps its own descriptor until it goes; the receiver's copy is Qt's to close.
    const int descriptor = ::fcntl(claim.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) return false;
    // Keeps the lock and the socket file for as long as the server receives; the receiver works on
    // the duplicate descriptor, which refers to the same listening socket.
    m_claim = std::move(claim);
    const QPointer<SingleInstanceServer> self(this);
    // Both callbacks run on the channel's thread and just post to the server's. The guarded
    // pointer is checked again on delivery, because the server may be gone by then.
    m_receiver = new detail::ChannelReceiver(
        m_shared,
        [self](SingleInstanceRequest request, std::uint64_t connection) {
            QMetaObject::invokeMethod(
                self, [self, request = std::move(request), connection]() mutable {
                    if (self) self->received(std::move(request), connection);
                },
                Qt::QueuedConnection);
        },
        [self](QString reason) {
            QMetaObject::invokeMethod(
                self, [self, reason] {
                    if (self) emit self->connectionRefused(reason);
                },
                Qt::QueuedConnection);
        });
    // An object with a parent cannot change threads, which is why the receiver was created without
    // one and is deleted by stopReceiving().
    m_receiver->moveToThread(&m_thread);
    m_thread.start();
    bool listening = false;
    // Blocking keeps the local variable valid while the lambda writes to it, and gives the result
    // before returning. Called from the channel's own thread, this would deadlock.
    QMetaObject::invokeMethod(
        m_receiver, [this, descriptor, &listening] { listening = m_receiver->start(descriptor); },
        Qt::BlockingQueuedConnection);
    // This also gives up the claim, so another process can take the channel.
    if (!listening) stopReceiving();
    return listening;
}

void SingleInstanceServer::serve() {
    {
        std::lock_guard lock(m_shared->mutex);
        // Set before the kept requests are handed out, so that the channel's thread stops
        // acknowledging on arrival; from then on answers come from the handlers.
        m_shared->serving = true;
    }
    if (m_serving) return;
    m_serving = true;
    // Moved out first, so nothing a handler calls can change the list while it is being walked.
    auto kept = std::exchange(m_kept, {});
    for (auto& each : kept) dispatch(std::move(each));
}

std::vector<SingleInstanceRequest> SingleInstanceServer::withdraw(const std::string& refusal) {
    std::vector<SingleInstanceRequest> unserved;
    // Without a receiver there is nobody to refuse and the result is empty.
    if (!m_receiver) return unserved;
    detail::ChannelReceiver* receiver = m_receiver;
    const std::string line = replyLine(refusal);
    QMetaObject::invokeMethod(
        receiver, [receiver, line] { receiver->refuseAllAndClose(line); }, Qt::BlockingQueuedConnection);
    // What the channel's thread posted before it closed.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // A kept open request with connection 0 is returned, because its client was told it had been
    // taken. One with connection 7 is left out, because its client has just received the refusal.
    for (auto& each : std::exchange(m_kept, {}))
        if (each.connection == 0) unserved.push_back(std::move(each.request));
    stopReceiving();
    return unserved;
}

// Can be called repeatedly; each part is skipped or harmless when already done. The claim goes
// last, so no other process gets the lock while this one's receiver still exists.
void SingleInstanceServer::stopReceiving() {
    if (m_receiver) {
        // Cleared first, so reply() finds no receiver from here on. The object is deleted on its
        // own thread, where its sockets and timers live.
        detail::ChannelReceiver* receiver = std::exchange(m_receiver, nullptr);
        // After the answers already posted to it.
        QMetaObject::invokeMethod(receiver, [receiver] { delete receiver; }, Qt::BlockingQueuedConnection);
    }
    if (m_thread.isRunning()) {
        m_thread.quit();
        m_thread.wait();
    }
    // The old claim is released by the assignment: listener, socket file, then lock.
    m_claim = SingleInstanceClaim();
}

void SingleInstanceServer::received(SingleInstanceRequest request, std::uint64_t connection) {
    // Emitted on arrival, also for a request that is just kept because serving has not begun.
    emit requestReceived();
    if (!m_serving) {
        m_kept.push_back({std::move(request), connection});
        return;
    }
    dispatch({std::move(request), connection});
}

void SingleInstanceServer::reply(std::uint64_t connection, std::string line) {
    if (!m_receiver || connection == 0) return;
    detail::ChannelReceiver* receiver = m_receiver;
    // Queued, so the caller does not wait for the socket. The plain pointer stays valid, because
    // stopReceiving() queues the deletion on the same thread behind this call.
    QMetaObject::invokeMethod(
        receiver, [receiver, connection, line = std::move(line)] { receiver->reply(connection, line); },
        Qt::QueuedConnection);
}

void SingleInstanceServer::dispatch(Kept kept) {
    const QPointer<SingleInstanceServer> self(this);
    // Shared by all copies of the callback, so a handler that answers twice sends one line. It is
    // a plain bool, so answers belong on the server's thread.
    auto answered = std::make_shared<bool>(false);
    // Acknowledged requests were answered on arrival; the handler's answer goes nowhere.
    const auto send = [self, answered, connection = kept.connection](std::string line) {
        // A handler may keep the callback and call it after the server is gone; that answer is
        // dropped.
        if (*answered || !self) return;
        *answered = true;
        self->reply(connection, std::move(line));
    };
    if (isAction(kept.request.verb)) {
        // The client gets a refusal at once instead of waiting until its timeout.
        if (!m_actionHandler) {
            send(replyLine(std::string("This Tovrin does not take actions.")));
            return;
        }
        // The outer ok says that the action was taken and answered. An action that failed reports
        // so inside its result, so {"ok":true,"result":{"ok":false}} is a valid line.
        m_actionHandler(std::move(kept.request), [send](Json result) {
            send(json::encodeCompact(Json{{"ok", true}, {"result", std::move(result)}}) + "\n");
        });
        return;
    }
    m_handler(std::move(kept.request), [send](std::optional<std::string> refusal) { send(replyLine(refusal)); });
}

}  // namespace tovrin
