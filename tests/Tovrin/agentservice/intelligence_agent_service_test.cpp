// The agent's service as the listener drives it: each call on a connection
// thread of its own while the main thread runs its event loop, over a
// scripted runtime whose futures the test finishes.
#include "Tovrin/agentservice/intelligence_agent_service.h"

#include "../../support/log_capture.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace tovrin {
namespace {

using Snapshot = IntelligenceAgentStatusSnapshot;
using Reply = IntelligenceAgentReply;
using Operation = IntelligenceAgentOperation;

constexpr const char* kSHA256 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Encodes a request body that carries nothing but the version. std::get throws if the codec
// answers with anything but a string, so a body that cannot be encoded ends the test instead of
// sending something empty.
std::string versioned(std::int64_t version) {
    return std::get<std::string>(IntelligenceAgentProtocolCodec().encode(IntelligenceAgentVersionedRequest{version}));
}

Snapshot snapshotOf(IntelligenceAgentRunState state, std::int64_t active = 0, std::int64_t queued = 0) {
    return {IntelligenceAgentProtocol::currentVersion, state, active, queued};
}

// The runtime the service drives: counts its calls and answers each with
// what the test scripted (a snapshot, an error, or a future it finishes later).
struct ScriptedRuntime {
    int snapshots = 0;
    int activations = 0;
    int quiesces = 0;
    // Empty until a quiesce reaches the runtime, then the first of the two durations it was given.
    // The second duration is not recorded.
    std::optional<IntelligenceAgentServiceRuntime::Duration> recoveryDelay;
    Snapshot current = snapshotOf(IntelligenceAgentRunState::unavailable);
    std::exception_ptr activateError;
    std::exception_ptr quiesceError;
    std::optional<QPromise<Snapshot>> pendingActivation;  // set: activate waits for it

    // The three functions are given in the order snapshot, activate, quiesce. Each captures
    // `this`, so the object must stay where it is and outlive the service that holds them. Each
    // counts its call before it answers, so failed calls are counted too.
    IntelligenceAgentServiceRuntime functions() {
        return {[this] {
                    ++snapshots;
                    return QtFuture::makeReadyFuture(current);
                },
                [this] {
                    ++activations;
                    if (activateError) return QtFuture::makeExceptionalFuture<Snapshot>(activateError);
                    // The scripted error wins over a pending promise. On the pending path the
                    // future is handed out unfinished and `current` is left alone, so the reply
                    // can only carry the snapshot the test adds to the promise later.
                    if (pendingActivation) {
                        pendingActivation->start();
                        return pendingActivation->future();
                    }
                    current.state = IntelligenceAgentRunState::running;
                    return QtFuture::makeReadyFuture(current);
                },
                [this](IntelligenceAgentServiceRuntime::Duration recovery, IntelligenceAgentServiceRuntime::Duration) {
                    ++quiesces;
                    recoveryDelay = recovery;
                    if (quiesceError) return QtFuture::makeExceptionalFuture<Snapshot>(quiesceError);
                    current.state = IntelligenceAgentRunState::unavailable;
                    return QtFuture::makeReadyFuture(current);
                }};
    }
};

// Serves the main thread's events until the condition holds, at most 10 s;
// the condition must become true on the main thread or come with an event.
bool serveUntil(const std::function<bool()>& condition) {
    // The timer is more than the limit: processEvents blocks until an event comes, and the timer's
    // expiry is itself an event. Without it a condition that never holds would leave the loop
    // waiting with nothing to wake it.
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(10'000);
    while (!condition() && bound.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Asked once more after the loop, so a condition that came true with the last event counts
    // even when the timer ran out at the same moment.
    return condition();
}

// A connection thread: runs one call while the main thread serves, and wakes
// the main thread when it has its reply.
class ConnectionThread {
public:
    explicit ConnectionThread(std::function<Reply()> call)
        : m_thread([this, call = std::move(call)] {
              m_reply = call();
              // Set only after m_reply is written. A reader that sees true in the atomic therefore
              // also sees the finished reply, which has no lock of its own.
              m_done = true;
              // The empty queued call does nothing but post an event to the main thread. Without
              // it serveUntil could sleep on after the flag is set, until some other event or its
              // 10 s timer came.
              QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
          }) {}
    // Joining does not run the event loop, so a call that still needs the main thread would block
    // here for good. Callers serve events until the reply is there before they let the object go.
    ~ConnectionThread() { m_thread.join(); }
    bool answered() const { return m_done; }
    // The reply, once the main thread has served until it came.
    Reply reply() {
        EXPECT_TRUE(serveUntil([this] { return answered(); })) << "no reply";
        // m_reply is read only once the flag is set, because the thread may still be writing it
        // before that. After a timeout the fixed error 99 is returned, so the caller's comparison
        // fails too and no half-written reply is read.
        return answered() ? m_reply : Reply::error(99);
    }

private:
    std::atomic<bool> m_done = false;
    Reply m_reply = Reply::error(99);
    // Declared last, so the flag and the reply are initialised before the thread that writes them
    // starts.
    std::thread m_thread;
};

class IntelligenceAgentServiceTest : public ::testing::Test {
protected:
    Reply call(Operation operation, const std::string& body) {
        // The lambda refers to the arguments and the fixture. That holds because the connection is
        // joined before this method returns.
        ConnectionThread connection([&] { return dispatchIntelligenceAgentCall(service, operation, body); });
        return connection.reply();
    }
    static Snapshot decoded(const Reply& reply) {
        EXPECT_FALSE(reply.isError()) << reply.errorCode();
        auto snapshot = IntelligenceAgentProtocolCodec().decode<Snapshot>(reply.bytes());
        EXPECT_TRUE(std::holds_alternative<Snapshot>(snapshot));
        return std::holds_alternative<Snapshot>(snapshot) ? std::get<Snapshot>(snapshot) : Snapshot{};
    }

    test::LogCapture log;
    // Declared before the service because the service holds functions that point into it; members
    // are destroyed in reverse order, so the service goes first.
    ScriptedRuntime runtime;
    IntelligenceAgentService service{"42", kSHA256, runtime.functions(), QCoreApplication::instance(),
                                     Logger("com.tovrin.mac.intelligence-agent", "control")};
};

// A request the agent cannot answer changes nothing: a quiesce of another
// version does not pause the agent, an activate that does not decode does not run it.
TEST_F(IntelligenceAgentServiceTest, ControlRequestsAreCheckedBeforeTheyAct) {
    struct Case {
        const char* name;
        Operation operation;
        std::string body;
        IntelligenceAgentXPCErrorCode expected;
    };
    const Case cases[] = {
        {"activate that does not decode", Operation::activate, "xx", IntelligenceAgentXPCErrorCode::malformedMessage},
        {"activate without a version", Operation::activate, "{}", IntelligenceAgentXPCErrorCode::malformedMessage},
        {"activate of version 4", Operation::activate, versioned(4), IntelligenceAgentXPCErrorCode::incompatibleVersion},
        {"quiesce of version 2", Operation::quiesce, versioned(2), IntelligenceAgentXPCErrorCode::incompatibleVersion},
        {"quiesce that does not decode", Operation::quiesce, "[3]", IntelligenceAgentXPCErrorCode::malformedMessage},
    };
    // If a refused activate got through to the runtime, it would answer with this error and not
    // with the expected code. For quiesce the call counter below gives the same proof.
    runtime.activateError = std::make_exception_ptr(std::runtime_error("must not be reached"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call(c.operation, c.body), Reply::error(c.expected));
    }
    EXPECT_EQ(runtime.activations, 0);
    EXPECT_EQ(runtime.quiesces, 0);
    EXPECT_TRUE(log.records().empty()) << "a refused request is not a failure of the agent";

    // The valid forms act and answer with the resulting snapshot.
    runtime.activateError = nullptr;
    EXPECT_EQ(decoded(call(Operation::activate, versioned(3))).state, IntelligenceAgentRunState::running);
    EXPECT_EQ(decoded(call(Operation::quiesce, versioned(3))).state, IntelligenceAgentRunState::unavailable);
    EXPECT_EQ(runtime.activations, 1);
    EXPECT_EQ(runtime.quiesces, 1);
    EXPECT_EQ(runtime.recoveryDelay, std::chrono::milliseconds(1000));
}

TEST_F(IntelligenceAgentServiceTest, StatusAnswersWithTheControllersSnapshotTakenFirst) {
    // The counts 2 and 32 are not the defaults, so a reply built from a fresh snapshot could not
    // compare equal to the scripted one.
    runtime.current = snapshotOf(IntelligenceAgentRunState::running, 2, 32);
    EXPECT_EQ(decoded(call(Operation::status, versioned(3))), runtime.current);
    EXPECT_EQ(call(Operation::status, "not json"), Reply::error(IntelligenceAgentXPCErrorCode::malformedMessage));
    EXPECT_EQ(call(Operation::status, versioned(2)), Reply::error(IntelligenceAgentXPCErrorCode::incompatibleVersion));
    EXPECT_EQ(runtime.snapshots, 3) << "every status takes the snapshot, even one that is then refused";
}

TEST_F(IntelligenceAgentServiceTest, AFailedControllerCallIsLoggedAndAnsweredWithInternalFailure) {
    struct Case {
        const char* name;
        Operation operation;
        std::exception_ptr error;
        std::string line;
    };
    // The expected line depends on the exception's type: a lease failure gives its kind, with the
    // errno where there is one (EACCES is 13), a system_error its category and value (EIO is 5),
    // and another exception its type name but not its text.
    const Case cases[] = {
        {"the application holds the lease", Operation::activate,
         std::make_exception_ptr(IntelligenceOwnershipLeaseFailure({IntelligenceOwnershipLeaseError::Kind::alreadyOwned, 0})),
         "activate failed: IntelligenceOwnershipLeaseError.alreadyOwned"},
        {"the lease file cannot be opened", Operation::activate,
         std::make_exception_ptr(IntelligenceOwnershipLeaseFailure({IntelligenceOwnershipLeaseError::Kind::cannotOpen, EACCES})),
         "activate failed: IntelligenceOwnershipLeaseError.cannotOpen(errno: 13)"},
        {"a worker did not quiesce", Operation::quiesce, std::make_exception_ptr(std::runtime_error("worker still busy")),
         "quiesce failed: std::runtime_error std::runtime_error 1"},
        {"a system error", Operation::quiesce, std::make_exception_ptr(std::system_error(EIO, std::generic_category())),
         "quiesce failed: std::system_error generic 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets one error and clears the other, so nothing left from the case before can
        // answer this call.
        runtime.activateError = c.operation == Operation::activate ? c.error : nullptr;
        runtime.quiesceError = c.operation == Operation::quiesce ? c.error : nullptr;
        // The capture collects over all cases, so each one is measured against the count before
        // it: exactly one new record per failure.
        const auto before = log.records().size();
        EXPECT_EQ(call(c.operation, versioned(3)), Reply::error(IntelligenceAgentXPCErrorCode::internalFailure));
        const auto records = log.records();
        ASSERT_EQ(records.size(), before + 1);
        EXPECT_EQ(records.back().subsystem, "com.tovrin.mac.intelligence-agent");
        EXPECT_EQ(records.back().category, "control");
        EXPECT_EQ(records.back().level, LogLevel::error);
        EXPECT_EQ(records.back().line, c.line);
        EXPECT_EQ(records.back().line.find("worker still busy"), std::string::npos) << "the description stays private";
    }
}

TEST_F(IntelligenceAgentServiceTest, TheHandshakeIsAnsweredWhileAnActivationIsUnderWay) {
    runtime.pendingActivation.emplace();
    const auto finishActivation = [&] {
        // This runs twice when the test passes, once in the body and once from the guard's
        // destructor. The check lets only the first run add the result and finish the promise.
        if (runtime.pendingActivation->future().isFinished()) return;
        runtime.pendingActivation->addResult(snapshotOf(IntelligenceAgentRunState::running, 1, 0));
        runtime.pendingActivation->finish();
    };
    // The optional allows the thread to be built in place with emplace, after finishActivation
    // exists; ConnectionThread holds a std::thread and an atomic and cannot be copied.
    std::optional<ConnectionThread> activation;
    activation.emplace([&] { return service.activate(versioned(3)); });
    // Whatever happens below, the activation ends before its thread is joined.
    struct Finish {
        std::function<void()> run;
        // `finish` is declared after `activation`, so it is destroyed first, also when an ASSERT
        // returns early. It finishes the promise and serves events until the thread has its reply;
        // only then does the thread's destructor join.
        ~Finish() { run(); }
    } finish{[&] {
        finishActivation();
        serveUntil([&] { return activation->answered(); });
    }};
    ASSERT_TRUE(serveUntil([&] { return runtime.activations == 1; })) << "the activation never reached the runtime";

    // Answered on this thread while the main thread is not serving.
    const std::string request = std::get<std::string>(
        IntelligenceAgentProtocolCodec().encode(IntelligenceAgentHandshakeRequest{3, 3, "42"}));
    const Reply handshake = service.handshake(request);
    ASSERT_FALSE(handshake.isError());
    auto response = IntelligenceAgentProtocolCodec().decode<IntelligenceAgentHandshakeResponse>(handshake.bytes());
    ASSERT_TRUE(std::holds_alternative<IntelligenceAgentHandshakeResponse>(response));
    EXPECT_EQ(std::get<IntelligenceAgentHandshakeResponse>(response).acceptedVersion, 3);
    EXPECT_EQ(std::get<IntelligenceAgentHandshakeResponse>(response).agentExecutableSHA256, kSHA256);
    // The activation is still open after the handshake has answered, which shows that the two
    // overlapped and the handshake did not simply wait its turn.
    EXPECT_FALSE(activation->answered());

    finishActivation();
    // The expected snapshot with one active entry is the one finishActivation added. The runtime's
    // own `current` still says unavailable, so the reply must come from the future.
    EXPECT_EQ(decoded(activation->reply()), snapshotOf(IntelligenceAgentRunState::running, 1, 0));
}

}  // namespace
}  // namespace tovrin
