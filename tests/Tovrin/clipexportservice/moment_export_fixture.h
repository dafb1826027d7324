/*
 * Runs the clip export service without rendering: the fake worker writes each cut's own
 * description as the clip's bytes, so reading a finished file tells which cut made it. The
 * fixture's constructor writes the source files and calls remake, which joins worker, steps, hooks
 * and chooser into a new service. A test then starts an export and reads the outcome from the
 * service, the chooser's messages and the worker log. Log and steps are shared with the export
 * thread, so the log's lists are read through copies made under its lock. New hooks or a new
 * environment need another remake.
 */
#pragma once
// What the Moment export tests share: a worker whose cuts write a few bytes
// (and can stop at a step or run a hook), a folder chooser that answers from
// a script, and a service over them on a real launcher and jobs centre.

#include "tests/Tovrin/clipexportservice/clip_export_test_harness.h"

#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/outputs/output_rule.h"
#include "Tovrin/transcripts/transcript_for_export.h"
#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <deque>

namespace tovrin::test {

// Answers are taken from the front, one per question, and a scripted nullopt stands for a
// dismissed dialog. A question beyond the script also gets nullopt, so an unexpected one ends like
// a dismissal and still shows up in messages.
class ScriptedChooser final : public ExportFolderChoosing {
public:
    std::vector<std::string> messages;
    std::deque<std::optional<fs::path>> answers;
    std::optional<fs::path> chooseExportFolder(const std::string& message) override {
        messages.push_back(message);
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// What the fake worker was asked, in order; guarded because the export thread writes it.
struct WorkerLog {
    std::mutex mutex;
    std::vector<std::string> cuts;             // "<file name> <start>-<end> <extension>"
    std::vector<std::string> transcriptReads;  // file names
    // The worker looks here under the mutex, but tests fill the map directly, so fill it before
    // the export starts.
    std::map<std::string, TranscriptDocument> transcripts;  // by source path
    // Runs on the export thread after a cut wrote its partial file.
    std::function<void(const std::string& partial, std::stop_token stop)> afterCut;

    // Returns a copy, because the export thread may still append while the test compares.
    std::vector<std::string> cutsSoFar() {
        std::lock_guard lock(mutex);
        return cuts;
    }
    std::vector<std::string> readsSoFar() {
        std::lock_guard lock(mutex);
        return transcriptReads;
    }
};

// Stream formatting drops trailing zeros, so 3.0 becomes "3" and 61.5 stays "61.5"; std::to_string
// would give "3.000000" and break the expected cut texts.
inline std::string secondsText(double s) {
    std::ostringstream out;
    out << s;
    return out.str();
}

// The worker shares ownership of the log but only borrows the steps, which must outlive it; null
// steps mean that no cut stops.
inline ClipExportWorker fakeWorker(std::shared_ptr<WorkerLog> log, ScriptedSteps* steps) {
    ClipExportWorker worker;
    worker.exportRange = [log, steps](const std::string& sourcePath, const ClipRange& range, ClipExportMode,
                                      const ClipExportOutputContainer& container, bool, const std::string& outputPath,
                                      std::stop_token stop) {
        checkCancellation(stop);
        std::string cut = fs::path(sourcePath).filename().string() + " " + secondsText(range.start) + "-" +
                          secondsText(range.end) + " " + container.fileExtension;
        std::size_t number;
        {
            std::lock_guard lock(log->mutex);
            log->cuts.push_back(cut);
            // Taken under the same lock as the append, so the number is this cut's position
            // counted from 1 and names its step: the second cut reaches "cut2".
            number = log->cuts.size();
        }
        // The file exists before the hook and the step run, so a test that stops here finds a
        // partial output for the service to clean up.
        writeText(outputPath, cut);
        if (log->afterCut) log->afterCut(outputPath, stop);
        if (steps) steps->reach("cut" + std::to_string(number));
        // A stop requested while the step was held is noticed here, so the cut ends as cancelled
        // and not as finished.
        checkCancellation(stop);
    };
    worker.prepareTranscript = [log](const std::string& mediaPath, std::stop_token) -> std::optional<TranscriptDocument> {
        std::lock_guard lock(log->mutex);
        log->transcriptReads.push_back(fs::path(mediaPath).filename().string());
        const auto it = log->transcripts.find(mediaPath);
        if (it == log->transcripts.end()) return std::nullopt;
        return it->second;
    };
    return worker;
}

inline TranscriptDocument transcriptOf(const std::string& sourcePath,
                                       const std::vector<std::pair<double, double>>& segments) {
    TranscriptDocument d;
    d.engine = "pocketsphinx";
    d.sourceURL = sourcePath;
    d.languageCode = "en-US";
    d.createdAt = SystemTime(std::chrono::seconds(1'740'837'909));
    d.assetID = "9C1A86C3-1DE4-4F0A-9A8D-7E1B5E9C2D10";
    int index = 0;
    for (const auto& [start, end] : segments) {
        // The pairs give start and end but a segment stores start and duration: {1.5, 2.5} as the
        // second pair becomes index 1, start 1.5, duration 1, text "word1".
        d.segments.push_back({index, start, end - start, std::nullopt, "word" + std::to_string(index)});
        d.fullText += (index ? " " : "") + d.segments.back().text;
        ++index;
        d.durationSeconds = std::max(d.durationSeconds, end);
    }
    return d;
}

class MomentExportTest : public ExportServiceTest {
protected:
    MomentExportTest() {
        fs::create_directories(folderA);
        fs::create_directories(folderB);
        for (const auto& file : {sourceA, sourceA2, sourceB}) writeText(file, "source frames");
        remake({});
    }

    // Replaces the service, so the signal connections and the chooser have to be set up again each
    // time. Progress and fractions keep what earlier services reported.
    void remake(ClipExportServiceEnvironment environment) {
        service = std::make_unique<ClipExportService>(*outputs, fakeWorker(log, &steps), hooks, jobs, launcher, fileManager,
                                                      std::move(environment));
        service->setFolderChooser(chooser);
        QObject::connect(service.get(), &ClipExportService::progressTextChanged, [this] {
            if (service->progressText()) progress.push_back(*service->progressText());
        });
        QObject::connect(service.get(), &ClipExportService::activeProgressFractionChanged, [this] {
            if (service->activeProgressFraction()) fractions.push_back(*service->activeProgressFraction());
        });
    }

    void folderRule(const fs::path& folder, OutputRuleMode mode, std::optional<std::string> path = std::nullopt) {
        // The rule is stored under the folder's resolved path, so a temporary directory reached
        // through a symbolic link still matches; the plain path serves when resolving fails.
        rules->saveOutputRule(realPath(folder.string()).value_or(folder.string()), "clip",
                              json::enumRaw(mode, kOutputRuleModeNames), path);
    }

    std::optional<Uuid> exportSelections(const std::vector<SourceClipRanges>& selections, bool forceAsk = false) {
        return run(service->exportSelections(selections, options, forceAsk, query));
    }

    std::vector<std::string> outputNames() {
        std::vector<std::string> names;
        for (const auto& path : service->lastOutputURLs()) names.push_back(fs::path(path).filename().string());
        return names;
    }

    // Initialisers run in declaration order, so the folders must stay above the source paths built
    // from them.
    fs::path folderA = tmp / "A";
    fs::path folderB = tmp / "B";
    fs::path sourceA = folderA / "talk.mov";
    fs::path sourceA2 = folderA / "walk.mov";
    fs::path sourceB = folderB / "song.m4a";
    std::shared_ptr<WorkerLog> log = std::make_shared<WorkerLog>();
    std::shared_ptr<RecordingFileManager> fileManager = std::make_shared<RecordingFileManager>();
    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
    std::vector<std::string> progress;
    std::vector<double> fractions;
    ClipExportOptions options{ClipExportMode::original, 0, true, false};
    std::optional<std::string> query;
};

}  // namespace tovrin::test
