#include "Tovrin/shell/single_instance_channel.h"

#include "Tovrin/core/private_runtime_folder.h"
#include "Tovrin/externalopen/external_open_router.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tovrin {

namespace {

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
    return QByteArray::fromStdString(path.string()).toPercentEncoding("/").toStdString();
}

std::string decodePath(const std::string& text) {
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
}

std::string replyLine(const std::optional<std::string>& refusal) {
    Json reply = {{"ok", !refusal}};
    if (refusal) reply["refusal"] = *refusal;
    return json::encodeCompact(reply) + "\n";
}

// A file descriptor closed when it goes.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string encodeSingleInstanceRequest(const SingleInstanceRequest& request) {
    Json paths = Json::array();
    for (const auto& path : request.paths) paths.push_back(encodePath(path));
    Json line{{"version", kSingleInstanceProtocolVersion}, {"verb", json::enumRaw(request.verb, kVerbNames)}, {"paths", paths}};
    if (request.verb == SingleInstanceRequest::Verb::transcribeOnceAction) line["replaceExisting"] = request.replaceExisting;
    return json::encodeCompact(line) + "\n";
}

SingleInstanceRequest decodeSingleInstanceRequest(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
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
        std::string path = decodePath(paths[i].get<std::string>());
        if (path.empty() || path.front() != '/')
            throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, {"paths", i}, "a path is not absolute");
        given.push_back(std::move(path));
    }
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
    if (!runtimeDirectory || runtimeDirectory[0] != '/') return std::nullopt;
    return PrivateRuntimeFolder::folderInRuntimeDirectory(runtimeDirectory);
}

// ---- The later process

SingleInstanceReply sendSingleInstanceRequest(const std::filesystem::path& folder, const SingleInstanceRequest& request,
                                              std::chrono::milliseconds timeout) {
    const std::string path = (folder / kSingleInstanceSocketName).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return {SingleInstanceReply::Outcome::failed, "the socket path is too long"};
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    Descriptor socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0) return {SingleInstanceReply::Outcome::failed, std::strerror(errno)};
    if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // No socket, or one nobody listens on: this process is the first.
        if (errno == ENOENT || errno == ECONNREFUSED) return {};
        return {SingleInstanceReply::Outcome::failed, std::strerror(errno)};
    }
    const std::string line = encodeSingleInstanceRequest(request);
    for (std::size_t written = 0; written < line.size();) {
        const ssize_t n = ::send(socket.fd, line.data() + written, line.size() - written, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {SingleInstanceReply::Outcome::failed, "the running Tovrin did not take the request"};
        written += static_cast<std::size_t>(n);
    }
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (answer.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {SingleInstanceReply::Outcome::failed, "the running Tovrin did not answer in time"};
        pollfd waiting{socket.fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(socket.fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {SingleInstanceReply::Outcome::failed, "the running Tovrin closed the connection unanswered"};
        answer.append(buffer, static_cast<std::size_t>(n));
        if (answer.size() > kMaximumRequestBytes) break;
    }
    const Json reply = Json::parse(answer.substr(0, answer.find('\n')), nullptr, false);
    if (!reply.is_object() || !reply.contains("ok") || !reply["ok"].is_boolean())
        return {SingleInstanceReply::Outcome::failed, "the running Tovrin answered something else"};
    if (reply["ok"].get<bool>()) {
        const auto result = reply.find("result");
        return {SingleInstanceReply::Outcome::answered, {},
                result != reply.end() && result->is_object() ? *result : Json()};
    }
    const auto refusal = reply.find("refusal");
    return {SingleInstanceReply::Outcome::refused,
            refusal != reply.end() && refusal->is_string() ? refusal->get<std::string>() : std::string()};
}

// ---- The running instance

SingleInstanceServer::SingleInstanceServer(std::filesystem::path folder, Handler handler, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_handler(std::move(handler)), m_peerUid(peerCredentialsUid),
      m_server(new QLocalServer(this)) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceServer::acceptConnections);
}

SingleInstanceServer::~SingleInstanceServer() = default;

std::optional<uid_t> SingleInstanceServer::peerCredentialsUid(int descriptor) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials))
        return std::nullopt;
    return credentials.uid;
}

bool SingleInstanceServer::isListening() const { return m_server->isListening(); }

SingleInstanceServer::ListenResult SingleInstanceServer::listen() {
    const QString path = QString::fromStdString(socketPath().string());
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(1000)) {
        probe.disconnectFromServer();
        return ListenResult::anotherInstance;
    }
    // Nobody answers on it: a socket left by a process that is gone.
    QLocalServer::removeServer(path);
    return m_server->listen(path) ? ListenResult::listening : ListenResult::failed;
}

void SingleInstanceServer::acceptConnections() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        const std::optional<uid_t> uid = m_peerUid ? m_peerUid(static_cast<int>(socket->socketDescriptor())) : std::nullopt;
        if (!uid || *uid != ::getuid()) {
            emit connectionRefused(QStringLiteral("a connection from another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* limit = new QTimer(socket);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, socket, [this, socket] {
            emit connectionRefused(QStringLiteral("no request in time"));
            socket->abort();
            socket->deleteLater();
        });
        limit->start(m_readLimit);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, limit] {
            if (!socket->canReadLine() && socket->bytesAvailable() <= static_cast<qint64>(kMaximumRequestBytes)) return;
            limit->stop();
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            readRequest(socket);
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void SingleInstanceServer::readRequest(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        emit connectionRefused(QStringLiteral("a request over the size limit"));
        socket->abort();
        socket->deleteLater();
        return;
    }
    const QByteArray line = socket->readLine(static_cast<qint64>(kMaximumRequestBytes) + 1);
    SingleInstanceRequest request;
    try {
        request = decodeSingleInstanceRequest(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
    } catch (const std::exception& error) {
        emit connectionRefused(QStringLiteral("a malformed request: ") + QString::fromUtf8(error.what()));
        socket->abort();
        socket->deleteLater();
        return;
    }
    emit requestReceived();
    QPointer<QLocalSocket> target(socket);
    auto answered = std::make_shared<bool>(false);
    const auto send = [target, answered](const std::string& reply) {
        if (*answered || !target) return;
        *answered = true;
        target->write(QByteArray::fromStdString(reply));
        target->flush();
        target->disconnectFromServer();
    };
    if (isAction(request.verb)) {
        if (!m_actionHandler) {
            send(replyLine(std::string("This Tovrin does not take actions.")));
            return;
        }
        m_actionHandler(std::move(request), [send](Json result) {
            send(json::encodeCompact(Json{{"ok", true}, {"result", std::move(result)}}) + "\n");
        });
        return;
    }
    m_handler(std::move(request), [send](std::optional<std::string> refusal) { send(replyLine(refusal)); });
}

}  // namespace tovrin
