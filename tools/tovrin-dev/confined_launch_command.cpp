// The fixture transcription engines of the confined launches, run on one file.
#include "command_registry.h"

#include "Tovrin/shell/shell.h"
#include "Tovrin/transcription/transcription_engine_error.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Only the controlled engine is given the root. The name must match exactly, and any other ends in
// a CommandError with code 2.
std::shared_ptr<Transcribing> fixtureEngine(const std::string& name, const std::filesystem::path& root) {
    if (name == "disabled") return std::make_shared<UITestDisabledTranscriptionEngine>();
    if (name == "partial") return std::make_shared<UITestPartialTranscriptionEngine>();
    if (name == "controlled") return std::make_shared<UITestControlledTranscriptionEngine>(root);
    throw CommandError("unknown engine \"" + name + "\" (disabled, partial or controlled)", 2);
}

// The root, the engine name and the file are read before the try block, so bad arguments leave as
// a CommandError and print no JSON. The root is required even for engines that ignore it.
int fixturesTranscribeCommand(Arguments& a) {
    const std::filesystem::path root = a.required("root");
    const auto engine = fixtureEngine(a.value("engine").value_or("controlled"), root);
    const std::string media = a.positional(1, "fixtures transcribe --root R [--engine E] FILE").front();
    // Both lists live outside the try block, so what the engine reported before failing is still
    // printed: two events and then a cancellation give two events, an error and exit code 1.
    Json events = Json::array();
    Json checkpoints = Json::array();
    Json out;
    try {
        // The callbacks hold references to this function's locals, so they must not be called
        // after it returns.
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
        // Stays last, since it takes every std::exception the handlers above let through, whatever
        // its cause.
        out["error"] = {{"kind", "fileSystem"}, {"message", error.what()}};
    }
    out["events"] = events;
    out["checkpoints"] = checkpoints;
    printJson(out);
    // The result is set only when transcribe returned, so a cancellation also exits 1.
    return out.contains("result") ? 0 : 1;
}

TOVRIN_DEV_COMMAND("fixtures transcribe",
                   "--root R [--engine disabled|partial|controlled] FILE: runs a confined launch's fixture engine and "
                   "prints {events,checkpoints,result|error}; exit 1 when it fails. The controlled engine waits for "
                   "R/Transcription Controls/release-<name> or failure-<name>",
                   {}, fixturesTranscribeCommand);

}  // namespace
