// The launch from outside: the launch configuration of arguments and the
// environment, the confined root prepared as the application prepares it,
// and a start-up stage's real operation turned into the failure the
// recovery view would show.
#include "command_registry.h"

#include "Tovrin/core/support_directory.h"
#include "Tovrin/intelligence/intelligence_capability_manifest.h"
#include "Tovrin/intelligenceruntime/tovrin_intelligence_runtime.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/shell/shell.h"

#include <unistd.h>

#include <chrono>
#include <system_error>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Rebuilds an application command line from this tool's arguments and runs parts of the launch on
// it, printing the result as JSON. All three commands pass through launchArguments, so they judge
// the same kind of token list together with the process environment. The resolve and prepare
// commands print a refused configuration as data and return 1. The classify command runs one
// start-up stage through runStage and returns 0 even when the stage throws, because the failure is
// the answer it was asked for.
const std::vector<std::string> kLaunchFlags{AppLaunchConfiguration::kUITestingArgument + 2,
                                            AppLaunchConfiguration::kDemoStudioArgument + 2};

// The arguments as the application would see them: the mode flags and every
// other token, in order.
std::vector<std::string> launchArguments(const Arguments& a) {
    // The first element stands where a program name would. Options are put back before the
    // positional tokens, each group in its own order.
    std::vector<std::string> arguments{"tovrin"};
    for (const auto& [name, value] : a.ordered()) {
        // Option names arrive without their dashes, which is also why kLaunchFlags cuts the first
        // two characters from the application's constants.
        arguments.push_back("--" + name);
        // An empty value marks a plain flag, which adds one token; an option with a value adds
        // two, the name and then the value.
        if (!value.empty()) arguments.push_back(value);
    }
    for (const auto& token : a.positional()) arguments.push_back(token);
    return arguments;
}

// Only AppLaunchConfigurationError becomes JSON here; other exceptions pass on to the caller.
int launchResolveCommand(Arguments& a) {
    try {
        printJson(encodeAppLaunchConfiguration(
            AppLaunchConfiguration::resolve(launchArguments(a), processLaunchEnvironment())));
        return 0;
    } catch (const AppLaunchConfigurationError& error) {
        printJson({{"error", error.caseName()}, {"description", error.description()}});
        return 1;
    }
}

// The stage's operation, as the composition root runs it; throws its error.
void runStage(AppStartupStage stage, const Arguments& a) {
    // Comes before the switch so that a failure can be produced for whichever stage was named,
    // without running its operation. For example, --errno 13 throws a system_error with code 13 in
    // the generic category.
    if (const auto errnoValue = a.optionalInt("errno"))
        throw std::system_error(static_cast<int>(*errnoValue), std::generic_category(), "injected");
    switch (stage) {
    case AppStartupStage::launchConfiguration:
        // The resolved configuration is dropped, since only an exception matters to the caller.
        AppLaunchConfiguration::resolve(launchArguments(a), processLaunchEnvironment());
        return;
    case AppStartupStage::supportDirectory: {
        std::error_code error;
        appSupportDirectory(true, error);
        // The folder function reports through an error code, so the code is turned into an
        // exception, the one form in which startupClassifyCommand sees a failure.
        if (error) throw std::system_error(error, "the support folder is unavailable");
        return;
    }
    case AppStartupStage::ownershipLease: {
        auto attempt = IntelligenceOwnershipLease::take(a.required("lease-dir"), IntelligenceProcessOwner::gui,
                                                        static_cast<std::int32_t>(::getpid()),
                                                        std::chrono::system_clock::now());
        // A refused lease comes back as a value in the variant, not as an exception, and has to be
        // wrapped to reach the caller's handler.
        if (const auto* refused = std::get_if<IntelligenceOwnershipLeaseError>(&attempt))
            throw IntelligenceOwnershipLeaseFailure(*refused);
        return;
    }
    case AppStartupStage::primaryLibrary: LibraryStore::open(a.required("db")); return;
    case AppStartupStage::requiredServices: IntelligenceCapabilityManifest::declarations(); return;
    }
}

int launchPrepareCommand(Arguments& a) {
    const auto environment = processLaunchEnvironment();
    try {
        const auto configuration = AppLaunchConfiguration::resolve(launchArguments(a), environment);
        // Without a payload there is no confined root, so this stops before a folder or preference
        // is created.
        if (!configuration.payload()) throw CommandError("launch prepare needs --ui-testing or --demo-studio", 2);
        const UITestLaunchConfiguration& payload = *configuration.payload();
        payload.prepareConfinedDirectories();
        const auto defaults = payload.makeIsolatedDefaults();
        const auto output = payload.outputDirectoryURL(environment);
        // The output folder is created before the preferences are pointed at it, so the stored
        // setting names a folder that exists.
        std::filesystem::create_directories(output);
        presetFixedOutputFolder(*defaults, output);
        printJson({{"mode", rawValue(configuration.mode())},
                   {"root", payload.rootURL.string()},
                   {"folders",
                    {payload.libraryURL().string(), payload.destinationLibraryURL().string(), payload.supportURL().string(),
                     payload.cachesURL().string(), payload.outputsURL().string(), payload.trashURL().string()}},
                   {"preferences", payload.defaultsSuiteFile().string()},
                   {"outputFolder", output.string()}});
        return 0;
    } catch (const AppLaunchConfigurationError& error) {
        printJson({{"error", error.caseName()}, {"description", error.description()}});
        return 1;
    }
}

int startupClassifyCommand(Arguments& a) {
    const std::string raw = a.required("stage");
    const auto stage = appStartupStageFromRaw(raw);
    if (!stage) throw CommandError("unknown stage \"" + raw + "\"", 2);
    std::optional<std::filesystem::path> support;
    // The lease folder serves twice: runStage takes the lease there, and the same path is handed
    // on as the support folder when the failure is built. Without the option it stays empty.
    if (const auto dir = a.value("lease-dir")) support = *dir;
    try {
        runStage(*stage, a);
    } catch (...) {
        // The exception can only be fetched while its handler is running, so it is captured here
        // and passed on whatever its type.
        printJson(encodeAppStartupFailure(makeAppStartupFailure(*stage, std::current_exception(), support)));
        return 0;
    }
    printJson(nullptr);  // the stage succeeded: no failure
    return 0;
}

TOVRIN_DEV_COMMAND("launch resolve",
                   "The launch configuration of [ARG...] and the environment: {mode,root,token}, or {error,description} "
                   "with exit 1",
                   kLaunchFlags, launchResolveCommand);
TOVRIN_DEV_COMMAND("launch prepare",
                   "Prepares the confined root of [ARG...] and the environment as a confined launch does and prints "
                   "{mode,root,folders,preferences,outputFolder}, or {error,description} with exit 1",
                   kLaunchFlags, launchPrepareCommand);
TOVRIN_DEV_COMMAND("startup classify",
                   "--stage STAGE [--db FILE | --lease-dir DIR | --errno N] [ARG...]: runs the stage's operation and prints "
                   "the start-up failure it gives (null when it succeeds)",
                   kLaunchFlags, startupClassifyCommand);

}  // namespace
