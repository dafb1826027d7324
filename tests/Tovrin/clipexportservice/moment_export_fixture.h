#pragma once
// What the Moment export tests share: a worker whose cuts write a few bytes
// (and can stop at a step or run a hook), per-folder output rules held in
// memory, a folder chooser that answers from a script, and a service over
// them on a real launcher and jobs centre.

#include "tests/Tovrin/clipexportservice/clip_export_test_harness.h"

#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/outputs/output_rule.h"
#include "Tovrin/transcripts/output_rule_storing.h"
#include "Tovrin/transcripts/transcript_for_export.h"
#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <deque>

namespace tovrin::test {

class MemoryOutputRules final : public OutputRuleStoring {
public:
    void saveOutputRule(const std::string& directoryPath, const std::string& outputType, const std::string& mode,
                        const std::optional<std::string>& destinationPath) override {
        std::lock_guard lock(m_mutex);
        m_rows[directoryPath].push_back({outputType, mode, destinationPath});
    }
    void deleteOutputRule(const std::string&, const std::string&) override {}
    void deleteOutputRules(const std::string& directoryPath) override {
        std::lock_guard lock(m_mutex);
        m_rows.erase(directoryPath);
    }
    std::vector<OutputRuleRow> outputRules(const std::string& directoryPath) const override {
        std::lock_guard lock(m_mutex);
        const auto it = m_rows.find(directoryPath);
        return it == m_rows.end() ? std::vector<OutputRuleRow>{} : it->second;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<OutputRuleRow>> m_rows;
};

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
    std::map<std::string, TranscriptDocument> transcripts;  // by source path
    // Runs on the export thread after a cut wrote its partial file.
    std::function<void(const std::string& partial, std::stop_token stop)> afterCut;

    std::vector<std::string> cutsSoFar() {
        std::lock_guard lock(mutex);
        return cuts;
    }
    std::vector<std::string> readsSoFar() {
        std::lock_guard lock(mutex);
        return transcriptReads;
    }
};

inline std::string secondsText(double s) {
    std::ostringstream out;
    out << s;
    return out.str();
}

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
            number = log->cuts.size();
        }
        writeText(outputPath, cut);
        if (log->afterCut) log->afterCut(outputPath, stop);
        if (steps) steps->reach("cut" + std::to_string(number));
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
        d.segments.push_back({index, start, end - start, std::nullopt, "word" + std::to_string(index)});
        d.fullText += (index ? " " : "") + d.segments.back().text;
        ++index;
        d.durationSeconds = std::max(d.durationSeconds, end);
    }
    return d;
}

class MomentExportTest : public ::testing::Test {
protected:
    MomentExportTest() {
        fs::create_directories(folderA);
        fs::create_directories(folderB);
        for (const auto& file : {sourceA, sourceA2, sourceB}) writeText(file, "source frames");
        hooks.writeSidecar = [](const TranscriptDocument& document, const std::string& output, std::stop_token) {
            saveTranscriptForExport(document, output);
        };
        jobs = std::make_shared<BackgroundActivityCenter>(
            std::nullopt, 50, SystemTime(std::chrono::seconds(1'760'000'000)),
            [] { return SystemTime(std::chrono::seconds(1'760'000'000)); }, 0.0);
        outputs = std::make_unique<OutputDestinationService>(launcher, [this] { return storeAvailable ? rules : nullptr; });
        remake({});
    }

    void remake(ClipExportServiceEnvironment environment) {
        service = std::make_unique<ClipExportService>(*outputs, fakeWorker(log, &steps), hooks, jobs, launcher, finder,
                                                      std::move(environment));
        service->setFolderChooser(chooser);
        QObject::connect(service.get(), &ClipExportService::progressTextChanged, [this] {
            if (service->progressText()) progress.push_back(*service->progressText());
        });
        QObject::connect(service.get(), &ClipExportService::activeProgressFractionChanged, [this] {
            if (service->activeProgressFraction()) fractions.push_back(*service->activeProgressFraction());
        });
    }

    ~MomentExportTest() override {
        steps.releaseAll();
        for (const auto& task : tasks) EXPECT_TRUE(waitForTask(task));
        service.reset();
    }

    void folderRule(const fs::path& folder, OutputRuleMode mode, std::optional<std::string> path = std::nullopt) {
        rules->saveOutputRule(realPath(folder.string()).value_or(folder.string()), "clip",
                              json::enumRaw(mode, kOutputRuleModeNames), path);
    }

    // Starts the export and waits for its settlement; the job it made, or none when refused.
    std::optional<Uuid> run(std::optional<TaskHandle> task) {
        if (!task) return std::nullopt;
        tasks.push_back(*task);
        const Uuid id = *service->activeOperationID();
        EXPECT_TRUE(waitForTask(*task));
        EXPECT_TRUE(pumpUntil([&] { return !service->isExporting(); }));
        return id;
    }

    std::optional<Uuid> exportSelections(const std::vector<SourceClipRanges>& selections, bool forceAsk = false) {
        return run(service->exportSelections(selections, options, forceAsk, query));
    }

    const BackgroundActivityRecord& job(const Uuid& id) {
        for (const auto& record : jobs->records())
            if (record.id == id) return record;
        throw std::runtime_error("no job");
    }

    std::vector<std::string> outputNames() {
        std::vector<std::string> names;
        for (const auto& path : service->lastOutputURLs()) names.push_back(fs::path(path).filename().string());
        return names;
    }

    TempFolder tmp;
    fs::path folderA = tmp / "A";
    fs::path folderB = tmp / "B";
    fs::path sourceA = folderA / "talk.mov";
    fs::path sourceA2 = folderA / "walk.mov";
    fs::path sourceB = folderB / "song.m4a";
    TaskLauncher launcher{6};
    ScriptedSteps steps;
    std::shared_ptr<WorkerLog> log = std::make_shared<WorkerLog>();
    std::shared_ptr<MemoryOutputRules> rules = std::make_shared<MemoryOutputRules>();
    bool storeAvailable = true;
    ClipExportBoundaryHooks hooks;
    std::shared_ptr<BackgroundActivityCenter> jobs;
    std::unique_ptr<OutputDestinationService> outputs;
    std::shared_ptr<RecordingFinder> finder = std::make_shared<RecordingFinder>();
    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
    std::vector<std::string> progress;
    std::vector<double> fractions;
    std::vector<TaskHandle> tasks;
    std::unique_ptr<ClipExportService> service;
    ClipExportOptions options{ClipExportMode::original, 0, true, false};
    std::optional<std::string> query;
};

}  // namespace tovrin::test
