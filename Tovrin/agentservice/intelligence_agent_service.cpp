/*
 * Answers status, activate and quiesce by moving each request from the calling thread to the main
 * thread and back. The blocking call queues its main-thread counterpart and waits on a future; the
 * counterpart asks the runtime for a snapshot, and the request handler forms the reply from the
 * request and that snapshot. Control requests that cannot be decoded or have another version are
 * turned away before the runtime is asked. Exceptions and cancelled futures from the runtime
 * become internalFailure replies.
 */
#include "Tovrin/agentservice/intelligence_agent_service.h"
#include "Tovrin/core/future_continuation.h"

#include <QMetaObject>

#include <cxxabi.h>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <typeinfo>

namespace tovrin {

using Reply = IntelligenceAgentReply;
using Snapshot = IntelligenceAgentStatusSnapshot;

// What the continuations need after a call has returned. They hold this block by shared_ptr
// instead of capturing the service, so a snapshot that arrives late still finds its handler and
// logger.
struct IntelligenceAgentService::Shared {
    IntelligenceAgentRequestHandler handler;
    IntelligenceAgentServiceRuntime runtime;
    Logger logger;
    IntelligenceAgentProtocolCodec codec;
};

namespace {

Reply internalFailure() { return Reply::error(IntelligenceAgentXPCErrorCode::internalFailure); }

// Names a type readably for the log. __cxa_demangle allocates its result with malloc, hence the
// free deleter; if it fails, the mangled name is used, and a null type gives "unknown".
std::string demangled(const std::type_info* type) {
    if (!type) return "unknown";
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type->name());
}

// Activate and quiesce act only on a request they can answer.
std::optional<Reply> refusedControlRequest(const IntelligenceAgentProtocolCodec& codec, std::string_view request) {
    // The decoder returns either a request or an error, so the error is ruled out before std::get,
    // which throws on the wrong alternative. An empty optional at the end means the request may go
    // ahead.
    auto decoded = codec.decode<IntelligenceAgentControlRequest>(request);
    if (std::holds_alternative<IntelligenceAgentProtocolError>(decoded))
        return Reply::error(IntelligenceAgentXPCErrorCode::malformedMessage);
    if (std::get<IntelligenceAgentControlRequest>(decoded).protocolVersion != IntelligenceAgentProtocol::currentVersion)
        return Reply::error(IntelligenceAgentXPCErrorCode::incompatibleVersion);
    return std::nullopt;
}

// The one reply of a request handed to the main thread: the first delivered,
// or internalFailure once nothing can deliver one any more.
class ReplyOnce {
public:
    ReplyOnce() : m_future(m_promise.get_future()) {}
    // Runs when the last holder lets go. After an earlier delivery it changes nothing; otherwise
    // it releases the waiting thread with a failure.
    ~ReplyOnce() { deliver(internalFailure()); }
    void deliver(const Reply& reply) {
        // A second set_value on the same promise would throw, so later deliveries are dropped
        // here.
        std::call_once(m_once, [&] { m_promise.set_value(reply); });
    }
    std::future<Reply> takeFuture() { return std::move(m_future); }

private:
    std::once_flag m_once;
    // Must stay declared before m_future: members are initialised in declaration order, and the
    // future is taken from this promise.
    std::promise<Reply> m_promise;
    std::future<Reply> m_future;
};

}  // namespace

IntelligenceAgentServiceRuntime IntelligenceAgentServiceRuntime::of(std::shared_ptr<IntelligenceAgentRuntimeController> controller) {
    // Each function holds its own shared_ptr, so the controller lives at least as long as any copy
    // of them.
    return {[controller] { return controller->snapshot(); }, [controller] { return controller->activate(); },
            [controller](Duration recoveryDelay, Duration retryDelay) { return controller->quiesce(recoveryDelay, retryDelay); }};
}

// Rethrows the error to sort it by type, the lease failure first and the catch-all last. The error
// must not be null, as rethrow_exception requires. The type logged is the one actually thrown,
// even when it is caught through a base class. A std::system_error with generic code 2 during
// quiesce gives "quiesce failed: std::system_error generic 2".
std::string intelligenceAgentFailureLine(std::string_view operation, const std::exception_ptr& error) {
    const std::string prefix = std::string(operation) + " failed: ";
    try {
        std::rethrow_exception(error);
    } catch (const IntelligenceOwnershipLeaseFailure& failure) {
        const auto& lease = failure.error();
        std::string text = prefix + "IntelligenceOwnershipLeaseError." + lease.kindName();
        // Zero means there is no system error to report; a value of 13 adds "(errno: 13)".
        if (lease.errnoValue != 0) text += "(errno: " + std::to_string(lease.errnoValue) + ")";
        return text;
    } catch (const std::system_error& failure) {
        return prefix + demangled(abi::__cxa_current_exception_type()) + " " + failure.code().category().name() + " " +
               std::to_string(failure.code().value());
    } catch (...) {
        const std::string type = demangled(abi::__cxa_current_exception_type());
        // Such an exception carries no category or code, so its type name fills both places and
        // the code is a fixed 1.
        return prefix + type + " " + type + " 1";
    }
}

IntelligenceAgentService::IntelligenceAgentService(std::string agentBuild, std::string agentExecutableSHA256,
                                                   IntelligenceAgentServiceRuntime runtime, QObject* mainThread, Logger logger)
    : m_shared(std::make_shared<Shared>(Shared{
          // Never consulted: every status reply is built from the controller's snapshot.
          IntelligenceAgentRequestHandler(std::move(agentBuild), std::move(agentExecutableSHA256),
                                          [] { return Snapshot{IntelligenceAgentProtocol::currentVersion, IntelligenceAgentRunState::idle, 0, 0}; }),
          std::move(runtime), std::move(logger), {}})),
      m_mainThread(mainThread) {}

IntelligenceAgentReply IntelligenceAgentService::handshake(std::string_view request) { return m_shared->handler.handshake(request); }

IntelligenceAgentReply IntelligenceAgentService::status(std::string_view request) {
    // The lambda uses the bare this only while it starts the work, when the caller is still
    // blocked in this method. The request is copied because a string_view owns nothing.
    return waitForMainThread([this, body = std::string(request)] { return statusOnMainThread(body); });
}

IntelligenceAgentReply IntelligenceAgentService::activate(std::string_view request) {
    // Refused on the connection thread: nothing reaches the main thread.
    if (auto refused = refusedControlRequest(m_shared->codec, request)) return *refused;
    return waitForMainThread([this, body = std::string(request)] { return activateOnMainThread(body); });
}

IntelligenceAgentReply IntelligenceAgentService::quiesce(std::string_view request) {
    if (auto refused = refusedControlRequest(m_shared->codec, request)) return *refused;
    return waitForMainThread([this, body = std::string(request)] { return quiesceOnMainThread(body); });
}

QFuture<IntelligenceAgentReply> IntelligenceAgentService::statusOnMainThread(std::string request) {
    auto shared = m_shared;
    QFuture<Snapshot> taken;
    // Catches a runtime call that throws before it returns a future; an error stored in the future
    // surfaces at result() below. Neither is logged here, unlike for activate and quiesce.
    try {
        taken = shared->runtime.snapshot();
    } catch (...) {
        return QtFuture::makeReadyFuture(internalFailure());
    }
    return thenOn(taken, m_mainThread.data(),
                  [shared, request](QFuture<Snapshot> taken) {
                      Snapshot snapshot;
                      try {
                          snapshot = taken.result();
                      } catch (...) {
                          return internalFailure();
                      }
                      return shared->handler.status(request, snapshot);
                  })
        .onCanceled(m_mainThread.data(), [] { return internalFailure(); });
}

namespace {

// Runs one controller action and turns its outcome into a reply. An error thrown by act itself and
// one stored in its future are logged with the same line. The continuation keeps only the
// operation pointer, so the text must outlive it; both callers pass string literals.
QFuture<Reply> controlled(const std::shared_ptr<IntelligenceAgentService::Shared>& shared, QObject* context,
                          const std::function<QFuture<Snapshot>()>& act, const char* operation, std::string request) {
    QFuture<Snapshot> action;
    try {
        action = act();
    } catch (...) {
        shared->logger.write(LogLevel::error, intelligenceAgentFailureLine(operation, std::current_exception()));
        return QtFuture::makeReadyFuture(internalFailure());
    }
    return thenOn(action, context,
                  [shared, request, operation](QFuture<Snapshot> done) {
                      Snapshot snapshot;
                      try {
                          snapshot = done.result();
                      } catch (...) {
                          shared->logger.write(LogLevel::error,
                                               intelligenceAgentFailureLine(operation, std::current_exception()));
                          return internalFailure();
                      }
                      return shared->handler.control(request, snapshot);
                  })
        .onCanceled(context, [] { return internalFailure(); });
}

}  // namespace

QFuture<IntelligenceAgentReply> IntelligenceAgentService::activateOnMainThread(std::string request) {
    // Checked here too, since this method is public and can be reached without going through
    // activate. A request that came through activate is therefore decoded twice before the
    // controller acts.
    if (auto refused = refusedControlRequest(m_shared->codec, request)) return QtFuture::makeReadyFuture(*refused);
    return controlled(m_shared, m_mainThread.data(), m_shared->runtime.activate, "activate", std::move(request));
}

QFuture<IntelligenceAgentReply> IntelligenceAgentService::quiesceOnMainThread(std::string request) {
    if (auto refused = refusedControlRequest(m_shared->codec, request)) return QtFuture::makeReadyFuture(*refused);
    // Binds the two delays, so that quiesce fits the argument-free shape controlled expects.
    return controlled(
        m_shared, m_mainThread.data(), [shared = m_shared] { return shared->runtime.quiesce(kQuiesceRecoveryDelay, kQuiesceRetryDelay); },
        "quiesce", std::move(request));
}

// Queues start on the context's thread and blocks until one reply is delivered. Called on that
// thread it would wait forever, because the queued call could not run until this method returned.
IntelligenceAgentReply IntelligenceAgentService::waitForMainThread(std::function<QFuture<IntelligenceAgentReply>()> start) {
    QObject* context = m_mainThread.data();
    if (!context) return internalFailure();
    auto once = std::make_shared<ReplyOnce>();
    // Taken before the work is queued, because this thread gives up its ReplyOnce below. The
    // future stays valid without it.
    auto reply = once->takeFuture();
    QMetaObject::invokeMethod(
        context,
        [start = std::move(start), once, context] {
            try {
                // The continuation keeps its own copy of once, so the reply stays pending after
                // this lambda has finished.
                thenOn(start(), context, [once](const Reply& r) { once->deliver(r); });
            } catch (...) {
                once->deliver(internalFailure());
            }
        },
        Qt::QueuedConnection);
    // If the queued call is discarded unrun, destroying its copy delivers internalFailure. A
    // reference kept here would prevent that, and get() would never return.
    once.reset();  // from here on only the main thread's copies can deliver
    return reply.get();
}

}  // namespace tovrin
