#pragma once
// The background agent's exported object: the four calls of the agent
// protocol over the runtime controller.
//
//   IntelligenceAgentService service(build, sha256, IntelligenceAgentServiceRuntime::of(controller), &app,
//                                    Logger(agentBundleIdentifier, "control"));
//   auto listener = IntelligenceAgentListener::listen(socketPath, expectedApplication, service, {});
//
// The listener calls it on a connection thread. The handshake is answered
// there at once; status, activate and quiesce are handed to the main thread
// (the context object's), where the controller lives, and the connection
// thread waits for their reply. Activate and quiesce decode and check their
// request first: a malformed request or one of another protocol version is
// refused with its error code and changes nothing. A failed controller call
// is logged on the "control" logger and answered with internalFailure.

#include "Tovrin/intelligenceruntime/intelligence_agent_runtime_controller.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"
#include "TovrinIntelligenceCore/protocol/intelligence_agent_protocol.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tovrin {

// What the service asks of the runtime, each a main-thread call whose future
// fails with the controller's error. of() is the controller itself.
struct IntelligenceAgentServiceRuntime {
    using Duration = std::chrono::milliseconds;
    std::function<QFuture<IntelligenceAgentStatusSnapshot>()> snapshot;
    std::function<QFuture<IntelligenceAgentStatusSnapshot>()> activate;
    std::function<QFuture<IntelligenceAgentStatusSnapshot>(Duration recoveryDelay, Duration retryDelay)> quiesce;

    static IntelligenceAgentServiceRuntime of(std::shared_ptr<IntelligenceAgentRuntimeController> controller);
};

// The line logged for a failed activate or quiesce: for a lease failure
// "activate failed: IntelligenceOwnershipLeaseError.alreadyOwned"; for any
// other error its type, domain and code ("quiesce failed: tovrin::DatabaseError
// tovrin::DatabaseError 1"), its description left out as private.
std::string intelligenceAgentFailureLine(std::string_view operation, const std::exception_ptr& error);

class IntelligenceAgentService final : public TovrinIntelligenceAgentXPC {
public:
    static constexpr std::chrono::milliseconds kQuiesceRecoveryDelay{1000};
    static constexpr std::chrono::milliseconds kQuiesceRetryDelay{1000};

    // mainThread: the object whose thread runs the controller (the application).
    IntelligenceAgentService(std::string agentBuild, std::string agentExecutableSHA256, IntelligenceAgentServiceRuntime runtime,
                             QObject* mainThread, Logger logger);
    IntelligenceAgentService(const IntelligenceAgentService&) = delete;
    IntelligenceAgentService& operator=(const IntelligenceAgentService&) = delete;

    // Any thread but the main thread; each blocks until its reply. A reply
    // that can no longer come (the main thread's object is gone) is internalFailure.
    IntelligenceAgentReply handshake(std::string_view request) override;
    IntelligenceAgentReply status(std::string_view request) override;
    IntelligenceAgentReply activate(std::string_view request) override;
    IntelligenceAgentReply quiesce(std::string_view request) override;

    // The same three on the main thread, without blocking it; each future
    // always finishes with a reply.
    QFuture<IntelligenceAgentReply> statusOnMainThread(std::string request);
    QFuture<IntelligenceAgentReply> activateOnMainThread(std::string request);
    QFuture<IntelligenceAgentReply> quiesceOnMainThread(std::string request);

    struct Shared;

private:
    IntelligenceAgentReply waitForMainThread(std::function<QFuture<IntelligenceAgentReply>()> start);

    std::shared_ptr<Shared> m_shared;
    QPointer<QObject> m_mainThread;
};

}  // namespace tovrin
