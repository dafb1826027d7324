// The background agent: checks where it is installed and what it runs, takes
// the one-agent lock, listens for the installed application, and takes the
// intelligence work over whenever the application lets go of it.
#include "Tovrin/agentservice/agentservice.h"
#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/core/diagnostic_router.h"
#include "Tovrin/core/support_directory.h"
#include "Tovrin/intelligenceruntime/intelligence_agent_runtime_controller.h"
#include "TovrinIntelligenceCore/client/detail/agent_socket.h"
#include "TovrinIntelligenceCore/client/intelligence_agent_client.h"
#include "TovrinIntelligenceCore/foundation/build_info.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"
#include "TovrinIntelligenceCore/identity/intelligence_code_signing_identity.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <variant>

using namespace tovrin;

namespace {

[[noreturn]] void failStartup() {
    std::fputs("Tovrin Intelligence Agent could not start safely.\n", stderr);
    std::exit(1);
}

template <typename Value, typename Variant>
Value valueOrFailStartup(Variant result) {
    if (auto* value = std::get_if<Value>(&result)) return std::move(*value);
    failStartup();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    using Production = IntelligenceCodeSigningIdentity::Production;
    const std::string machServiceName = Production::machServiceName;
    const std::string appBundleIdentifier = Production::appBundleIdentifier;
    const std::string agentBundleIdentifier = Production::agentBundleIdentifier;
    const std::string teamIdentifier = Production::teamIdentifier();
    const Logger controlLog(agentBundleIdentifier, "control");

    valueOrFailStartup<IntelligenceCodeSigningIdentity>(
        IntelligenceCodeSigningIdentity::make(teamIdentifier, appBundleIdentifier, agentBundleIdentifier));
    const std::filesystem::path executable = currentExecutablePath();
    if (executable.empty()) failStartup();
    const auto bundle = valueOrFailStartup<IntelligenceApplicationBundle>(
        IntelligenceAgentBundleIdentity::installedApplicationBundle(executable));
    const auto build = valueOrFailStartup<std::string>(IntelligenceAgentBundleIdentity::installedAppBuild(executable));
    const auto digest = valueOrFailStartup<std::string>(IntelligenceExecutableIdentity::sha256(executable));

    // Without a runtime folder there is no private place for the socket.
    const auto socketPath = UnixSocketIntelligenceAgentTransport::defaultSocketPath(machServiceName);
    if (!socketPath) failStartup();
    // The lock lives beside the socket, in the same private folder the listener checks.
    if (detail::checkSocketFolder(socketPath->parent_path(), true) != 0) failStartup();
    auto locking = IntelligenceAgentInstanceLock::acquire(*socketPath);
    if (std::holds_alternative<IntelligenceAgentInstanceLock::AlreadyRunning>(locking)) {
        std::fputs("Tovrin Intelligence Agent is already running.\n", stderr);
        return 0;
    }
    auto instanceLock = valueOrFailStartup<std::unique_ptr<IntelligenceAgentInstanceLock>>(std::move(locking));

    // Failures the runtimes report (Visual Search missing) go to the support
    // folder's journal, which the application's diagnostics read.
    std::error_code supportError;
    const auto support = appSupportDirectory(true, supportError);
    if (!supportError) TovrinDiagnosticRouter::shared().attach(std::make_shared<DiagnosticJournal>(DiagnosticJournal::fileIn(support)));

    auto controller = std::make_shared<IntelligenceAgentRuntimeController>();
    IntelligenceAgentService service(build, digest, IntelligenceAgentServiceRuntime::of(controller), &app, controlLog);
    // The application as installed beside this agent, whatever build is there now.
    auto listening = IntelligenceAgentListener::listen(
        *socketPath, IntelligencePeerRequirement::installedFileNow(IntelligenceAgentBundleIdentity::applicationExecutable(bundle.prefix)),
        service, IntelligenceAgentListener::Options{});
    auto listener = valueOrFailStartup<std::unique_ptr<IntelligenceAgentListener>>(std::move(listening));

    QTimer::singleShot(0, &app, [controller] {
        controller->scheduleRecoveryAfterProcessLaunch(std::chrono::seconds(1), std::chrono::seconds(1));
    });
    app.exec();
    std::fputs("The intelligence agent run loop stopped unexpectedly.\n", stderr);
    std::abort();
}
