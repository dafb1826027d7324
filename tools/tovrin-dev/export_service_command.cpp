// tovrin-dev export service: one separate-clip (or joined) export through the
// real clip export service and FFmpeg worker, with the faults a user meets:
// a cancel, a media library that does not stop, a partial that cannot be
// removed, a worker that fails.
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/clipexport/clipexport.h"
#include "Tovrin/clipexport/worker/clip_export_worker.h"
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/fileops/file_manager_action_service.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/outputs/destination/output_naming.h"
#include "Tovrin/transcripts/transcript_for_export.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace tovrin::dev {
namespace {

namespace fs = std::filesystem;

// The whole text has to be a number, so 1.5s is refused. Empty text needs its own test: strtod
// then stops at the terminator, which looks the same as a text read to its end.
double parseSeconds(const std::string& text, const char* what) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') throw CommandError(std::string(what) + " is a number of seconds: " + text);
    return value;
}

std::vector<ClipRange> parseServiceRanges(const std::string& text) {
    std::vector<ClipRange> ranges;
    std::size_t begin = 0;
    // The loop also runs when begin equals the size, so an empty text or a trailing comma yields
    // an empty part and an error, not a silently shorter list. For 1-2,4-5 the parts begin at 0
    // and 4; begin then becomes 8, past the size of 7.
    while (begin <= text.size()) {
        // find gives npos for the last part; min turns that into the end of the text.
        const auto comma = std::min(text.find(',', begin), text.size());
        const std::string part = text.substr(begin, comma - begin);
        const auto dash = part.find('-', 1);
        if (dash == std::string::npos) throw CommandError("a range is START-END: " + part);
        ranges.push_back({parseSeconds(part.substr(0, dash), "START"), parseSeconds(part.substr(dash + 1), "END")});
        begin = comma + 1;
    }
    return ranges;
}

// The source's segments inside the range, moved to the clip's timeline (the
// transcript slicer's full rules are not part of this tool).
TranscriptDocument transcriptOfRange(TranscriptDocument document, const ClipRange& range) {
    // The document came in by value, so the caller's transcript stays whole and can be cut again
    // for the next clip.
    std::vector<TranscriptSegment> kept;
    std::string text;
    for (const auto& segment : document.segments) {
        // For the range 10 to 20, a segment that starts at 8 and lasts 4 seconds is cut to 10 to
        // 12, then stored as start 0 with a duration of 2. Its text is kept in full even when its
        // time is cut.
        const double start = std::max(segment.startSeconds, range.start);
        const double end = std::min(segment.startSeconds + segment.durationSeconds, range.end);
        // Drops segments that lie outside the range, merely touch its edge or have no length.
        if (end <= start) continue;
        auto moved = segment;
        // Indexes are given anew from 0, so dropped segments leave no gaps.
        moved.index = static_cast<int>(kept.size());
        moved.startSeconds = start - range.start;
        moved.durationSeconds = end - start;
        kept.push_back(moved);
        text += (text.empty() ? "" : " ") + segment.text;
    }
    document.segments = std::move(kept);
    document.fullText = text;
    document.durationSeconds = std::max(0.0, range.end - range.start);
    document.completion.reset();
    return document;
}

// A worker that never returns until the tool lets it, whatever the cancel says.
struct HungWorker {
    std::mutex mutex;
    std::condition_variable released;
    // Guarded by the mutex. It remembers the release, so a hang that begins after it returns at
    // once.
    bool isReleased = false;

    void hang() {
        std::unique_lock lock(mutex);
        // The condition is checked again at each wake-up, so a spurious one does not let the
        // worker go early.
        released.wait(lock, [&] { return isReleased; });
    }
    void release() {
        {
            // The lock is dropped before the notification, so a woken worker does not have to wait
            // for this thread to leave it.
            std::lock_guard lock(mutex);
            isReleased = true;
        }
        released.notify_all();
    }
};

// Removal refused for hidden partial files, as on a folder that lost its write permission.
class UndeletablePartials final : public FileOperations {
public:
    std::error_code remove(const fs::path& path) const override {
        // rfind with position 0 tests whether the name starts with the prefix. Just the file name
        // is looked at, not the folder, and files without the prefix are really removed.
        if (path.filename().string().rfind(kPartialOutputPrefix, 0) == 0)
            return std::make_error_code(std::errc::operation_not_permitted);
        return FileOperations::remove(path);
    }
};

// No file manager in a tool run: a reveal fails as it would without one.
class NoServiceFileManager final : public FileManagerActioning {
public:
    void reveal(const std::vector<QUrl>&) const override { throw FileManagerActionError(FileManagerActionError::Kind::unavailable); }
    void openFolder(const QUrl&) const override { throw FileManagerActionError(FileManagerActionError::Kind::unavailable); }
};

int runService(Arguments& a) {
    ensureCoreApplication();
    const std::string source = a.required("source");
    const std::vector<ClipRange> ranges = parseServiceRanges(a.required("ranges"));
    const fs::path outDir = a.required("out-dir");
    const ClipExportMode mode = [&] {
        const auto text = a.value("mode").value_or("fast");
        if (auto parsed = clipExportModeFromRawValue(text)) return *parsed;
        throw CommandError("--mode is fast or webPlayback: " + text);
    }();
    const auto container = ClipExportOutputContainer::named(a.value("container").value_or("mov"));
    if (!container) throw CommandError("--container is mov, mp4, m4v or m4a");
    const bool strip = a.has("strip");
    const bool joined = a.has("join");
    const bool hangs = a.has("hang-worker");
    const bool fails = a.has("fail-worker");
    const bool sidecars = !a.has("no-sidecar");
    const auto cancelAfterMs = a.optionalInt("cancel-after-ms");
    const auto deadlineMs = a.optionalInt("deadline-ms");
    const auto history = a.value("history");
    // The hung worker is released after the event loop has ended. Without a cancel the operation
    // would not settle, and the loop would wait for ever.
    if (hangs && !cancelAfterMs) throw CommandError("--hang-worker needs --cancel-after-ms");
    if (!fs::is_directory(outDir)) throw CommandError("--out-dir is not a folder: " + outDir.string());

    // Outlives the services that use it, since locals are destroyed in reverse order.
    TaskLauncher launcher(4);
    auto jobs = std::make_shared<BackgroundActivityCenter>(
        history ? std::optional<fs::path>(*history) : std::nullopt, 50, std::chrono::system_clock::now(),
        [] { return std::chrono::system_clock::now(); }, 0.0);
    // There is no rule store here: the operation below writes straight into --out-dir.
    OutputDestinationService outputs(launcher, [] { return nullptr; });
    ClipExportServiceEnvironment environment;
    if (a.has("undeletable-partial")) environment.files = std::make_shared<UndeletablePartials>();
    // Shared because the worker's functions hold it too: a thread may still be leaving hang when
    // this command has returned.
    auto hung = std::make_shared<HungWorker>();
    ClipExportWorker worker = ClipExportWorker::production(&ExportTranscriptSidecars::loadSourceTranscript);
    if (hangs || fails) {
        // The real render first, so the partial file is really there.
        auto real = worker.exportRange;
        // The real function is captured as a copy made before the replacement; calling
        // worker.exportRange from in here would run the wrapper again.
        worker.exportRange = [real, hung, hangs](const std::string& sourcePath, const ClipRange& range,
                                                 ClipExportMode mode, const ClipExportOutputContainer& container,
                                                 bool strip, const std::string& outputPath, std::stop_token stop) {
            // A hanging worker ignores the cancel from the start: a render the
            // cancel ends before the hang would settle in time on a slow machine.
            real(sourcePath, range, mode, container, strip, outputPath, hangs ? std::stop_token{} : stop);
            // Reached when the render has succeeded. If it throws, its own error leaves the
            // wrapper and nothing hangs.
            if (hangs) hung->hang();
            // Both faults end here: --fail-worker right after the render, --hang-worker once it
            // has been released.
            throw std::runtime_error("The media framework failed.");
        };
        auto realComposition = worker.exportComposition;
        // The same faults for --join, which goes through this function instead of exportRange.
        worker.exportComposition = [realComposition, hung, hangs](
                                       const std::string& sourcePath, const std::vector<ClipRange>& ranges,
                                       ClipExportMode mode, const ClipExportOutputContainer& container, bool strip,
                                       const std::string& outputPath, std::stop_token stop) {
            realComposition(sourcePath, ranges, mode, container, strip, outputPath, hangs ? std::stop_token{} : stop);
            if (hangs) hung->hang();
            throw std::runtime_error("The media framework failed.");
        };
    }
    // Built after the faults are in place, because the worker and the environment are handed over
    // here.
    ClipExportService service(outputs, worker, ClipExportBoundaryHooks::production(&ExportTranscriptSidecars::writeSidecar),
                              jobs, launcher, std::make_shared<NoServiceFileManager>(), environment);
    if (deadlineMs) service.setCancellationDeadline(std::chrono::milliseconds(*deadlineMs));

    // Counts each change signal, whether or not there is a text at that moment.
    int progressEvents = 0;
    QObject::connect(&service, &ClipExportService::progressTextChanged, [&] { ++progressEvents; });
    const std::string stem = fs::path(source).stem().string();
    const auto operation = [&](const Uuid& id, std::stop_token stop) {
        // The task's own copy: a hung worker is let go as the command returns,
        // and its call (with the worker it waits on) must outlive the service.
        const auto w = service.worker();
        // Loaded once ahead of the loop and cut for each clip. It is empty with --no-sidecar, and
        // then no sidecar is written.
        const auto transcript = sidecars ? w.prepareTranscript(source, stop) : std::nullopt;
        std::vector<std::string> saved, unsaved;
        // A joined export is a single output however many ranges it takes.
        const std::size_t count = joined ? 1 : ranges.size();
        for (std::size_t i = 0; i < count; ++i) {
            const std::string base = stem + (joined ? " joined" : " clip");
            // The fraction counts the clips already finished: with 4 clips it goes 0, 0.25, 0.5,
            // 0.75, and does not reach 1 here.
            service.updateProgress("Exporting clip " + std::to_string(i + 1) + " of " + std::to_string(count) +
                                       "\u2026",
                                   static_cast<double>(i) / count, id);
            // The clips share one base name. A free name is looked up on each turn, after the
            // previous clip was moved into place, so that clip's name is seen as taken.
            const auto planned = availableOutputURL(outDir, base, container->fileExtension).string();
            // The planned file and the partial are both registered before the worker writes, so
            // the service already knows of them if the export is cancelled or fails midway.
            service.registerOutputArtifact(planned, id);
            const auto partial = partialOutputURL(planned).string();
            service.registerOutputArtifact(partial, id);
            if (joined)
                w.exportComposition(source, ranges, mode, *container, strip, partial, stop);
            else
                w.exportRange(source, ranges[i], mode, *container, strip, partial, stop);
            // The steps after this use the returned path, not the planned one, as the move decides
            // where the file ends up.
            const auto output = service.moveOutputIntoPlace(partial, planned, base, id);
            // A sidecar that cannot be written does not fail the export: the clip is kept and
            // named in the note at the end. Joined outputs get no sidecar from this tool.
            if (transcript && !joined &&
                !service.writeOutputSidecar(transcriptOfRange(*transcript, ranges[i]), output, id, false))
                unsaved.push_back(output);
            service.recordCompletedOutput(output, id);
            saved.push_back(output);
        }
        // Outputs are published together after the last clip, so an error in any clip skips this
        // step and the note.
        service.publishOutputs(saved, id);
        if (!unsaved.empty()) service.setOperationNote(ClipExportService::unsavedTranscriptsNote(unsaved), id);
        service.revealOutputsAfterSaving(id);
    };

    std::optional<Uuid> operationID;
    QEventLoop loop;
    QObject::connect(&service, &ClipExportService::operationFinished, &loop, [&] { loop.quit(); });
    // The operation starts from inside the loop, so that a quit on its finish meets a running
    // loop.
    QTimer::singleShot(0, &service, [&] {
        service.startOperation(joined ? BackgroundActivityKind::supercut : BackgroundActivityKind::clipExport,
                               joined ? "Merge Moments" : "Export Moments",
                               std::to_string(ranges.size()) + (ranges.size() == 1 ? " clip" : " clips"),
                               joined ? "Merge failed" : "Export failed", {source}, operation);
        operationID = service.activeOperationID();
        // The delay counts from the start of the operation. The service is the timer's context, so
        // a timer still pending when it is destroyed does not fire.
        if (cancelAfterMs)
            QTimer::singleShot(std::chrono::milliseconds(*cancelAfterMs), &service, [&] { service.cancel(); });
    });
    loop.exec();

    Json files = Json::array();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(outDir)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting makes the printed list repeatable. It holds whatever
    // is in the folder, including partials left behind and files from before the run.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) files.push_back(name);
    // Stays null if no record has the operation's id.
    Json job = nullptr;
    for (const auto& record : jobs->records())
        if (operationID && record.id == *operationID) job = encodeBackgroundActivityRecord(record);
    jobs->flushHistory();
    Json result = {{"note", service.lastNote() ? Json(*service.lastNote()) : Json(nullptr)},
                   {"outputs", service.lastOutputURLs()},
                   {"job", job},
                   {"files", files},
                   {"progressEvents", progressEvents}};
    // Printed just when the service has a settlement time to give. The cast cuts it down to whole
    // milliseconds.
    if (const auto settlement = service.lastCancellationSettlementDuration())
        result["cancellationSettlementMs"] = std::chrono::duration_cast<std::chrono::milliseconds>(*settlement).count();
    printJson(result);
    // A hung worker is let go only now; its late calls are refused.
    hung->release();
    // Returns 0 for a failed or cancelled export as well, unlike export moments; the outcome is
    // read from the printed job and note.
    return 0;
}

}  // namespace

TOVRIN_DEV_COMMAND("export service",
                   "Export --ranges S-E[,S-E] of --source F into --out-dir D through the clip export service "
                   "[--mode fast|webPlayback] [--container mov|mp4|m4v|m4a] [--strip] [--join] [--no-sidecar] "
                   "[--cancel-after-ms N] [--deadline-ms N] [--hang-worker] [--fail-worker] "
                   "[--undeletable-partial] [--history FILE]",
                   (std::vector<std::string>{"strip", "join", "no-sidecar", "hang-worker", "fail-worker",
                                             "undeletable-partial"}),
                   runService);

}  // namespace tovrin::dev
