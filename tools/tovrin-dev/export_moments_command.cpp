// tovrin-dev export moments: selected Moments through the entry points of the
// real clip export service and FFmpeg worker, as separate clips or one merged
// output, with the output rules of a transcript store and a scripted folder
// chooser. Prints the job's title and summary, the note, the outputs and the
// settled job; exits 1 when the export was refused or did not succeed.
#include "command_registry.h"
#include "composition_arguments.h"
#include "core_application.h"

#include "Tovrin/clipexport/clipexport.h"
#include "Tovrin/clipexport/worker/clip_export_worker.h"
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/clipexportservice/moment_export_texts.h"
#include "Tovrin/composition/merge_planning.h"
#include "Tovrin/fileops/file_manager_action_service.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/transcripts/transcript_for_export.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "optional_json.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace tovrin::dev {
namespace {

namespace fs = std::filesystem;

// FILE:S-E[,S-E]; the file name may itself hold colons, the ranges never do.
SourceClipRanges parseSelection(const std::string& text, double padding) {
    // The last colon divides file from ranges: a:b.mov:1-2,4-5 gives the file a:b.mov and the
    // ranges 1-2 and 4-5. A colon at index 0 would leave an empty file name, so it is refused too.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) throw CommandError("--select is FILE:S-E[,S-E]: " + text);
    // fs::absolute resolves the name against the current folder without asking whether the file
    // exists, so a missing file is not caught here.
    SourceClipRanges selection{fs::absolute(text.substr(0, colon)).string(), {}};
    for (const auto& part : splitCommas(text.substr(colon + 1))) {
        const auto dash = part.find('-', 1);
        if (dash == std::string::npos) throw CommandError("a range is START-END: " + part);
        // With a padding of 2, the range 1-5 becomes 0 to 7: the start stops at 0, while the end
        // is not capped because the file's length is not known here.
        const double start = parseDouble(part.substr(0, dash), "START");
        const double end = parseDouble(part.substr(dash + 1), "END");
        // The caller widens each Moment by the padding, as the search results do.
        selection.ranges.push_back({std::max(0.0, start - padding), end + padding});
    }
    return selection;
}

// FILE:DURATION, a whole file of that many seconds.
SupercutWindow parseWholeFile(const std::string& text) {
    // clip.mov:90 gives the window 0 to 90 of clip.mov. The duration is taken as typed; the file
    // is not opened to measure it.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) throw CommandError("--whole is FILE:DURATION: " + text);
    return {fs::absolute(text.substr(0, colon)).string(), {0, parseDouble(text.substr(colon + 1), "DURATION")}};
}

OutputRules appRulesFrom(const std::string& text) {
    // With exceptions turned off, malformed text yields a discarded value. That is not an object,
    // so bad JSON and JSON of another kind end in the same message.
    const Json value = Json::parse(text, nullptr, false);
    if (!value.is_object()) throw CommandError("--app-rules is an object keyed by output type");
    OutputRules rules;
    for (const auto& [typeName, rule] : value.items()) {
        const auto type = json::enumFromRaw(typeName, kOutputTypeNames);
        if (!type) throw CommandError("--app-rules has an unknown output type: " + typeName);
        // The decoding error does not say which entry it came from, so it is caught for each rule
        // and thrown again with the output type's name. A missing folderPath is accepted; a
        // missing mode is not.
        try {
            rules[*type] = {json::decodeEnum(json::require(rule, "mode"), kOutputRuleModeNames),
                            json::optionalString(rule, "folderPath")};
        } catch (const json::DecodingError& e) {
            throw CommandError("--app-rules has a rule for " + typeName + " that cannot be read: " + e.what());
        }
    }
    return rules;
}

// Stands in for the folder dialog. It gives the same answer however often it is asked, an empty
// answer being a dismissed dialog, and keeps the messages so that the result can show what the
// user would have been asked.
class ScriptedFolder final : public ExportFolderChoosing {
public:
    explicit ScriptedFolder(std::optional<fs::path> answer) : m_answer(std::move(answer)) {}
    std::vector<std::string> messages;
    std::optional<fs::path> chooseExportFolder(const std::string& message) override {
        messages.push_back(message);
        return m_answer;
    }

private:
    std::optional<fs::path> m_answer;
};

// No file manager in a tool run: a reveal fails as it would without one.
class NoFileManager final : public FileManagerActioning {
public:
    void reveal(const std::vector<QUrl>&) const override { throw FileManagerActionError(FileManagerActionError::Kind::unavailable); }
    void openFolder(const QUrl&) const override { throw FileManagerActionError(FileManagerActionError::Kind::unavailable); }
};


int runMoments(Arguments& a) {
    const double padding = a.optionalDouble("padding").value_or(0);
    // Written as a negated comparison so that NaN is refused as well; padding < 0 would let it
    // through.
    if (!(padding >= 0)) throw CommandError("--padding is a number of seconds, 0 or more");
    std::vector<SourceClipRanges> selections;
    for (const auto& text : a.values("select")) selections.push_back(parseSelection(text, padding));
    std::vector<SupercutWindow> wholeFiles;
    for (const auto& text : a.values("whole")) wholeFiles.push_back(parseWholeFile(text));
    ClipExportOptions options;
    options.mode = [&] {
        const auto text = a.value("mode").value_or("fast");
        if (auto parsed = clipExportModeFromRawValue(text)) return *parsed;
        throw CommandError("--mode is fast or webPlayback: " + text);
    }();
    // The selected ranges were already widened by this amount in parseSelection; the options carry
    // the same number along.
    options.paddingSeconds = padding;
    options.writesSidecar = !a.has("no-sidecar");
    options.stripsIdentifyingMetadata = a.has("strip");
    const bool merged = a.has("merged");
    // Whole files take the merge path in the callback below whether or not the flag is there, so
    // the command insists that the caller asks for one output.
    if (!wholeFiles.empty() && !merged) throw CommandError("--whole files are merged: give --merged");
    const auto chosen = a.value("choose-folder");
    const bool dismisses = a.has("dismiss");
    if (chosen && dismisses) throw CommandError("give --choose-folder or --dismiss, not both");
    if (chosen && !fs::is_directory(*chosen)) throw CommandError("--choose-folder is not a folder: " + *chosen);
    const auto query = a.value("query");
    const auto history = a.value("history");

    // The Qt application object has to exist before the event loop and timers below are used.
    ensureCoreApplication();
    // Declared ahead of the destination service and the export service, which both use it, so it
    // is destroyed after them.
    TaskLauncher launcher(4);
    auto jobs = std::make_shared<BackgroundActivityCenter>(
        history ? std::optional<fs::path>(*history) : std::nullopt, 50, std::chrono::system_clock::now(),
        [] { return std::chrono::system_clock::now(); }, 0.0);
    // The folder rules of the transcript store; unavailable rules fail the export as in the app.
    std::shared_ptr<OutputRuleStoring> store;
    if (!a.has("no-store")) {
        // --db wins over the default path. With --no-store this block is skipped, store stays
        // null, and the provider given to the destination service returns that null.
        const fs::path db = a.value("db") ? fs::path(*a.value("db")) : TranscriptStore::defaultDatabasePath();
        try {
            store = std::make_shared<TranscriptStore>(db);
        } catch (const std::exception& e) {
            throw CommandError(std::string("the transcript store cannot be opened: ") + e.what());
        }
    }
    OutputDestinationService outputs(launcher, [store] { return store; });
    if (const auto rules = a.value("app-rules")) outputs.setAppRules(appRulesFrom(*rules));
    ClipExportService service(outputs, ClipExportWorker::production(&ExportTranscriptSidecars::loadSourceTranscript),
                              ClipExportBoundaryHooks::production(&ExportTranscriptSidecars::writeSidecar), jobs,
                              launcher, std::make_shared<NoFileManager>());
    // A chooser is installed even when neither folder option is given; a question then gets the
    // dismissed answer. The pointer is kept here because the messages are read after the export.
    auto chooser = std::make_shared<ScriptedFolder>(chosen ? std::optional<fs::path>(*chosen) : std::nullopt);
    service.setFolderChooser(chooser);
    // Both options script an answer to the folder question, so either one makes the service ask
    // it.
    const bool forceAsk = chosen || dismisses;

    std::optional<TaskHandle> task;
    std::optional<Uuid> operationID;
    std::optional<std::string> refusal;
    std::vector<std::string> progress;
    // A change that clears the text is skipped, so the list holds just the texts that were shown.
    QObject::connect(&service, &ClipExportService::progressTextChanged, [&] {
        if (service.progressText()) progress.push_back(*service.progressText());
    });
    QEventLoop loop;
    // Connected before the export starts, so that the signal that ends the loop cannot be missed.
    QObject::connect(&service, &ClipExportService::operationFinished, &loop, [&] { loop.quit(); });
    // The start waits for a running loop. quit has no effect before exec, so a refusal handled
    // ahead of it would leave the loop waiting for an operation that never began.
    QTimer::singleShot(0, &service, [&] {
        // The order of the branches matters: whole files go first, with any selections joined to
        // them; then one merged selection goes through exportRequest, several through
        // runComposition, and unmerged selections are exported as separate clips.
        if (!wholeFiles.empty()) {
            // As a confirmed merge review: the kind of merge the files make decides its policies and name.
            const auto inputs = mergeSelectionInputs(selections, {}, {}, wholeFiles);
            PendingMergeReview review(inputs, options, query, forceAsk, classifySupercutIntent(inputs));
            review.composition.outputBaseName = review.combinedOutputName();
            task = service.runComposition(review.composition);
        } else if (merged && selections.size() == 1)
            task = service.exportRequest({selections[0].mediaURL, selections[0].ranges, true, options, forceAsk, query});
        else if (merged)
            task = service.runComposition(
                momentExportComposition(selections, CompositionOutput::composed, options, forceAsk, query));
        else
            task = service.exportSelections(selections, options, forceAsk, query);
        // No task means the export was refused. The loop is ended by hand, operationID stays
        // empty, no record is found below, and the command returns 1.
        if (!task) {
            loop.quit();
            return;
        }
        // Read while the operation is under way, so that the search after the loop can pick this
        // job out of the centre's records.
        operationID = service.activeOperationID();
        // The same call again while the first runs: refused with the note.
        if (a.has("again")) {
            // The note is copied now because the service's last note is read again after the first
            // export has ended, when it may say something else.
            if (!service.exportSelections(selections, options, forceAsk, query)) refusal = service.lastNote();
        }
    });
    loop.exec();

    // Stays null when the export was refused; the title, magnitude and job are then printed as
    // null.
    const BackgroundActivityRecord* record = nullptr;
    for (const auto& r : jobs->records())
        if (operationID && r.id == *operationID) record = &r;
    jobs->flushHistory();
    Json result = {{"title", record ? Json(record->title) : Json(nullptr)},
                   {"magnitude", record ? optionalJson(record->magnitude) : Json(nullptr)},
                   {"note", optionalJson(service.lastNote())},
                   {"outputs", service.lastOutputURLs()},
                   {"chooserMessages", chooser->messages},
                   {"progress", progress},
                   {"job", record ? encodeBackgroundActivityRecord(*record) : Json(nullptr)}};
    // The key appears just with --again, and is null if the second call was not refused.
    if (a.has("again")) result["refusal"] = optionalJson(refusal);
    printJson(result);
    // The result is printed either way; a job that was refused, or that settled in a state other
    // than succeeded, gives 1.
    return record && record->state == BackgroundActivityState::succeeded ? 0 : 1;
}

}  // namespace

TOVRIN_DEV_COMMAND("export moments",
                   "Export Moments --select FILE:S-E[,S-E] [--select ...] [--whole FILE:DURATION ...] through the clip export service's entry "
                   "points: separate clips, or one output with --merged [--mode fast|webPlayback] [--padding S] "
                   "[--no-sidecar] [--strip] [--choose-folder D|--dismiss] [--query Q] [--history FILE] "
                   "[--db FILE|--no-store] [--app-rules JSON] [--again]",
                   (std::vector<std::string>{"merged", "no-sidecar", "strip", "dismiss", "no-store", "again"}),
                   runMoments);

}  // namespace tovrin::dev
