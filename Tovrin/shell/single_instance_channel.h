#pragma once
// The single-instance channel: how a later `tovrin PATH…` (or `--open`,
// `--transcribe-once`) hands its request to the running Tovrin and exits.
//
// Where: the Unix socket "app.sock" in the private runtime folder
// "$XDG_RUNTIME_DIR/tovrin" (0700; a link, another owner's folder or a
// non-folder is refused). Without XDG_RUNTIME_DIR there is no channel: each
// process is its own instance (nothing per-user and private to meet in).
//
// Framing: one request per connection. The client writes one JSON object on
// one line, ended by "\n", at most kMaximumRequestBytes:
//   {"version":1,"verb":"open"|"openFolders"|"transcribeOnce","paths":["/abs/path",…]}
// and the server answers with one line, then closes:
//   {"ok":true}   or   {"ok":false,"refusal":"<text for the user>"}
// The outside actions' verbs "transcribeOnceAction" (with "replaceExisting")
// and "openAction" are answered with the action's own result object:
//   {"ok":true,"result":{"action":"transcribe-once","ok":true,"value":2,…}}
// Requests carry paths only (absolute, already normalised by the client and
// normalised again here); the verb is one of three fixed words.
//
// Who: the server's socket is made with QLocalServer::UserAccessOption and
// every connection's SO_PEERCRED uid must be ours; any other is dropped
// unanswered. A peer that sends nothing whole within the read limit, or too
// much, is dropped.
//
//   SingleInstanceServer server(folder, [&](SingleInstanceRequest request, auto answer) { ... });
//   server.listen();                                        // a stale socket is replaced
//   auto reply = sendSingleInstanceRequest(folder, request); // from the later process
//
// The server lives on the main thread; the client call blocks its caller.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <QObject>
#include <QPointer>

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace tovrin {

struct SingleInstanceRequest {
    enum class Verb {
        open = 1,        // `tovrin PATH…`: the files and folders opened from outside
        openFolders,     // `tovrin --open PATH…`
        transcribeOnce,  // `tovrin --transcribe-once PATH…`
        transcribeOnceAction,  // `tovrin --action transcribe-once [--replace-existing] FILE…`
        openAction,            // `tovrin --action open PATH`
    };
    Verb verb = Verb::open;
    std::vector<std::filesystem::path> paths;
    bool replaceExisting = false;  // transcribeOnceAction only

    friend bool operator==(const SingleInstanceRequest&, const SingleInstanceRequest&) = default;
};

inline constexpr int kSingleInstanceProtocolVersion = 1;
inline constexpr std::size_t kMaximumRequestBytes = 1 << 20;
inline constexpr char kSingleInstanceSocketName[] = "app.sock";

std::string encodeSingleInstanceRequest(const SingleInstanceRequest& request);
// Throws json::DecodingError for anything but the framing above (another
// version, an unknown verb, a path that is not an absolute string).
SingleInstanceRequest decodeSingleInstanceRequest(std::string_view line);

// "$XDG_RUNTIME_DIR/tovrin" when the variable names an absolute folder
// (made and checked); nothing without it. Throws PrivateRuntimeFolderError
// when the folder is unsafe.
std::optional<std::filesystem::path> singleInstanceFolder(const char* runtimeDirectory);

// The later process's side.
struct SingleInstanceReply {
    enum class Outcome {
        answered = 1,  // the running instance took the request
        refused,       // it answered with a refusal text
        noInstance,    // nothing listens (no socket, or a stale one)
        failed,        // it connected but gave no answer
    };
    SingleInstanceReply(Outcome outcome = Outcome::noInstance, std::string refusal = {}, Json result = {})
        : outcome(outcome), refusal(std::move(refusal)), result(std::move(result)) {}
    Outcome outcome;
    std::string refusal;  // the text for refused, what went wrong for failed
    Json result;          // an action's result object when answered; null otherwise
};
SingleInstanceReply sendSingleInstanceRequest(const std::filesystem::path& folder, const SingleInstanceRequest& request,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(30));

class SingleInstanceServer final : public QObject {
    Q_OBJECT
public:
    // Answers the client: nothing for success, else the refusal text. Once.
    using Answer = std::function<void(std::optional<std::string> refusal)>;
    using Handler = std::function<void(SingleInstanceRequest request, Answer answer)>;
    // Answers an action request with its result object. Once.
    using ResultAnswer = std::function<void(Json result)>;
    using ActionHandler = std::function<void(SingleInstanceRequest request, ResultAnswer answer)>;
    // The uid at the other end of a connected descriptor; nothing when unknown.
    using PeerUid = std::function<std::optional<uid_t>(int descriptor)>;

    enum class ListenResult {
        listening = 1,
        anotherInstance,  // a live server holds the socket
        failed,
    };

    SingleInstanceServer(std::filesystem::path folder, Handler handler, QObject* parent = nullptr);
    ~SingleInstanceServer() override;

    // The peer check reads SO_PEERCRED; tests put a forged one here.
    void setPeerUid(PeerUid peerUid) { m_peerUid = std::move(peerUid); }
    // Serves the action verbs; without one they are refused.
    void setActionHandler(ActionHandler handler) { m_actionHandler = std::move(handler); }
    // How long a connection may take to send its request.
    void setReadLimit(std::chrono::milliseconds limit) { m_readLimit = limit; }

    ListenResult listen();
    bool isListening() const;
    std::filesystem::path socketPath() const { return m_folder / kSingleInstanceSocketName; }

    // SO_PEERCRED of the descriptor.
    static std::optional<uid_t> peerCredentialsUid(int descriptor);

signals:
    // A connection dropped unanswered or a malformed request: why.
    void connectionRefused(const QString& reason);
    void requestReceived();

private:
    void acceptConnections();
    void readRequest(QLocalSocket* socket);

    std::filesystem::path m_folder;
    Handler m_handler;
    ActionHandler m_actionHandler;
    PeerUid m_peerUid;
    std::chrono::milliseconds m_readLimit{5000};
    QLocalServer* m_server;
};

}  // namespace tovrin
