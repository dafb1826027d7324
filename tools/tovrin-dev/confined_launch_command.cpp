// The confined launches from outside: the root of the arguments and the
// environment prepared as the application prepares it, and the fixture
// transcription engines run on one file.
#include "command_registry.h"

#include "Tovrin/shell/shell.h"
#include "Tovrin/transcription/transcription_engine_error.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QSettings>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

std::vector<std::string> confinedArguments(const Arguments& a) {
    std::vector<std::string> arguments{"tovrin"};
    for (const auto& [name, value] : a.ordered()) {
        arguments.push_back("--" + name);
        if (!value.empty()) arguments.push_back(value);
    }
    for (const auto& token : a.positional()) arguments.push_back(token);
    return arguments;
}

int launchPrepareCommand(Arguments& a) {
    const auto environment = processLaunchEnvironment();
    try {
        const auto configuration = AppLaunchConfiguration::resolve(confinedArguments(a), environment);
        if (!configuration.payload()) throw CommandError("launch prepare needs --ui-testing or --demo-studio", 2);
        const UITestLaunchConfiguration& payload = *configuration.payload();
        payload.prepareConfinedDirectories();
        const auto defaults = payload.makeIsolatedDefaults();
        const auto output = payload.outputDirectoryURL(environment);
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

std::shared_ptr<Transcribing> fixtureEngine(const std::string& name, const std::filesystem::path& root) {
    if (name == "disabled") return std::make_shared<UITestDisabledTranscriptionEngine>();
    if (name == "partial") return std::make_shared<UITestPartialTranscriptionEngine>();
    if (name == "controlled") return std::make_shared<UITestControlledTranscriptionEngine>(root);
    throw CommandError("unknown engine \"" + name + "\" (disabled, partial or controlled)", 2);
}

int fixturesTranscribeCommand(Arguments& a) {
    const std::filesystem::path root = a.required("root");
    const auto engine = fixtureEngine(a.value("engine").value_or("controlled"), root);
    const std::string media = a.positional(1, "fixtures transcribe --root R [--engine E] FILE").front();
    Json events = Json::array();
    Json checkpoints = Json::array();
    Json out;
    try {
        const auto document = engine->transcribe(
            media, std::nullopt, [&](const TranscriptionProgressEvent& event) { events.push_back(event.toJson()); },
            [&](const TranscriptDocument& checkpoint) { checkpoints.push_back(checkpoint.toJson()); }, {});
        out["result"] = document.toJson();
    } catch (const CancellationError&) {
        out["error"] = {{"kind", "cancelled"}, {"message", "cancelled"}};
    } catch (const UITestControlledTranscriptionEngine::ControlledFailure& failure) {
        out["error"] = {{"kind", "controlledFailure"}, {"message", failure.message()}};
    } catch (const TranscriptionEngineError& error) {
        out["error"] = {{"kind", "engine"}, {"message", error.description()}};
    } catch (const std::exception& error) {
        out["error"] = {{"kind", "fileSystem"}, {"message", error.what()}};
    }
    out["events"] = events;
    out["checkpoints"] = checkpoints;
    printJson(out);
    return out.contains("result") ? 0 : 1;
}

TOVRIN_DEV_COMMAND("launch prepare",
                   "Prepares the confined root of [ARG...] and the environment as a confined launch does and prints "
                   "{mode,root,folders,preferences,outputFolder}, or {error,description} with exit 1",
                   {"ui-testing", "demo-studio"}, launchPrepareCommand);
TOVRIN_DEV_COMMAND("fixtures transcribe",
                   "--root R [--engine disabled|partial|controlled] FILE: runs a confined launch's fixture engine and "
                   "prints {events,checkpoints,result|error}; exit 1 when it fails. The controlled engine waits for "
                   "R/Transcription Controls/release-<name> or failure-<name>",
                   {}, fixturesTranscribeCommand);

}  // namespace
