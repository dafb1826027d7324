#pragma once
// The single-instance channel: how a later `tovrin PATH…` (or `--open`,
// `--transcribe-once`, an outside action) hands its request to the running
// Tovrin and exits.
//
// Where: the Unix socket "app.sock" in the private runtime folder
// "$XDG_RUNTIME_DIR/tovrin" (0700; a link, another owner's folder or a
// non-folder is refused), claimed through the lock "app.lock" beside it.
// Without XDG_RUNTIME_DIR there is no channel: each process is its own
// instance (nothing per-user and private to meet in).
//
// Who is the instance: the process holding the lock (flock, released by the
// kernel when the process ends). A starting Tovrin claims the channel first
// of all, before the ownership lease or the library: it takes the lock,
// replaces a socket nobody answers on, and binds and listens. A process
// that finds the lock held is a later one and hands its request over; it
// never waits for anything of the running one's start but the answer.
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
// normalised again here); the verb is one of five fixed words.
//
// Who may ask: the socket is 0600 and every connection's SO_PEERCRED uid
// must be ours; any other is dropped unanswered. A peer that sends nothing
// whole within the read limit, or too much, is dropped.
//
// While the instance starts: connections are accepted and read on the
// channel's own thread from the moment it receives, also while the main
// thread is busy with the start. A request to open (files, folders, or a
// bare `tovrin`) is acknowledged at once and kept; any other waits for its
// answer. Once the instance serves, every kept request reaches the handlers
// in arrival order, and later ones as they come.
//
//   auto claim = SingleInstanceClaim::take(folder);          // first of all
//   if (claim.outcome() == SingleInstanceClaim::Outcome::anotherInstance)
//       return handOver(sendSingleInstanceRequest(folder, request));
//   SingleInstanceServer server(folder, handler);            // once Qt exists
//   server.receive(std::move(claim));                        // requests kept
//   server.serve();                                          // once ready
//   server.listen();                                         // claim, receive and serve at once
//
// The server's object and its handlers live on the main thread; the client
// call blocks its caller.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

namespace detail {
struct ChannelShared;
class ChannelReceiver;
}  // namespace detail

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
inline constexpr char kSingleInstanceLockName[] = "app.lock";

std::string encodeSingleInstanceRequest(const SingleInstanceRequest& request);
// Throws json::DecodingError for anything but the framing above (another
// version, an unknown verb, a path that is not an absolute string).
SingleInstanceRequest decodeSingleInstanceRequest(std::string_view line);

// "$XDG_RUNTIME_DIR/tovrin" when the variable names an absolute folder
// (made and checked); nothing without it. Throws PrivateRuntimeFolderError
// when the folder is unsafe.
std::optional<std::filesystem::path> singleInstanceFolder(const char* runtimeDirectory);

// The instance's hold on the channel: the lock held and the socket bound
// and listening (connections wait in its backlog until a server receives).
// Move-only; letting it go closes the socket, removes its file and releases
// the lock, in that order.
class SingleInstanceClaim {
public:
    enum class Outcome {
        claimed = 1,
        anotherInstance,  // the lock is held, or a server of an older build answers unlocked
        failed,
    };

    // Takes the channel in `folder` (singleInstanceFolder's). Never throws;
    // a failure says why in problem().
    static SingleInstanceClaim take(const std::filesystem::path& folder);

    SingleInstanceClaim() = default;
    SingleInstanceClaim(SingleInstanceClaim&& other) noexcept;
    SingleInstanceClaim& operator=(SingleInstanceClaim&& other) noexcept;
    SingleInstanceClaim(const SingleInstanceClaim&) = delete;
    SingleInstanceClaim& operator=(const SingleInstanceClaim&) = delete;
    ~SingleInstanceClaim();

    Outcome outcome() const { return m_outcome; }
    const std::string& problem() const { return m_problem; }
    // The listening socket; -1 unless claimed.
    int descriptor() const { return m_listener; }

private:
    void release() noexcept;

    Outcome m_outcome = Outcome::failed;
    std::string m_problem;
    std::filesystem::path m_socketPath;
    int m_lock = -1;
    int m_listener = -1;
};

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
        anotherInstance,  // another process holds the channel
        failed,
    };

    SingleInstanceServer(std::filesystem::path folder, Handler handler, QObject* parent = nullptr);
    ~SingleInstanceServer() override;

    // The peer check reads SO_PEERCRED; tests put a forged one here. It runs
    // on the channel's thread.
    void setPeerUid(PeerUid peerUid);
    // Serves the action verbs; without one they are refused.
    void setActionHandler(ActionHandler handler) { m_actionHandler = std::move(handler); }
    // How long a connection may take to send its request.
    void setReadLimit(std::chrono::milliseconds limit);

    // Claims the channel, receives and serves.
    ListenResult listen();
    // Starts accepting on the claimed socket, on the channel's thread; the
    // server keeps the claim for its life. False (and nothing received)
    // unless the claim holds the channel, or when already receiving.
    bool receive(SingleInstanceClaim claim);
    // From now on the handlers take the requests: first those kept, in
    // arrival order. Once; later calls do nothing.
    void serve();
    bool isServing() const { return m_serving; }
    // Gives the channel up without serving (a start that failed): each
    // request waiting for its answer gets the refusal, the socket closes and
    // the claim goes. The open requests acknowledged meanwhile, which no
    // handler saw, are returned in arrival order.
    std::vector<SingleInstanceRequest> withdraw(const std::string& refusal);
    bool isListening() const;
    std::filesystem::path socketPath() const { return m_folder / kSingleInstanceSocketName; }

    // Whether a request is acknowledged at once while the instance is not
    // serving yet: the open verbs (none of which can be refused with paths).
    static bool isAcknowledgedWhileStarting(const SingleInstanceRequest& request);

    // SO_PEERCRED of the descriptor.
    static std::optional<uid_t> peerCredentialsUid(int descriptor);

signals:
    // A connection dropped unanswered or a malformed request: why.
    void connectionRefused(const QString& reason);
    void requestReceived();

private:
    struct Kept {
        SingleInstanceRequest request;
        std::uint64_t connection = 0;  // 0: acknowledged already
    };
    void received(SingleInstanceRequest request, std::uint64_t connection);
    void dispatch(Kept kept);
    void reply(std::uint64_t connection, std::string line);
    void stopReceiving();

    std::filesystem::path m_folder;
    Handler m_handler;
    ActionHandler m_actionHandler;
    // What the channel's thread shares with this one.
    std::shared_ptr<detail::ChannelShared> m_shared;
    SingleInstanceClaim m_claim;
    QThread m_thread;
    detail::ChannelReceiver* m_receiver = nullptr;  // lives on m_thread
    bool m_serving = false;
    std::vector<Kept> m_kept;  // received before serving, in order
};

}  // namespace tovrin
