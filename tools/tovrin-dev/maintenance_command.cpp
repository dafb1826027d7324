// tovrin-dev maintenance: the search index maintenance service over the
// transcript database of a support folder and a jobs centre on its history
// file, run on the event loop; and the Search & Index panel's texts.
//
//   maintenance compact --support DIR [--magnitude TEXT] [--no-store] [--twice] [--retry]
//   maintenance prepare-models --support DIR [--locale ID] [--embedding-unavailable]
//   settings search-index-texts --segments N --embedded M [--size BYTES] [--folders N]
//                               [--visual-folders N] [--no-stats]
//
// compact prints the jobs it leaves, the isCompacting transitions and the
// sizes of "transcripts.sqlite" and its "-wal" before and after; --retry
// runs the failed job's Retry. prepare-models prints each progress step of
// its job and the final record.
#include "command_registry.h"
#include "core_application.h"
#include "device_snapshot_option.h"

#include "Tovrin/embeddings/contextual_embedding_provider.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/settings/search_index_maintenance_service.h"
#include "Tovrin/settings/search_index_settings.h"
#include "Tovrin/shell/ui_test_embedding_provider.h"
#include "Tovrin/transcriptembedding/durable_transcript_embedding_service.h"
#include "Tovrin/transcripts/transcript_document.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "Tovrin/transcripts/transcript_store.h"

#include <chrono>
#include <filesystem>
#include <memory>

namespace tovrin::dev {
namespace {

namespace fs = std::filesystem;
using Service = SearchIndexMaintenanceService;

// Absent text becomes a JSON null and is not left out, so the key is present either way.
Json optionalText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

// The set of keys is the same for each record, with null for what it lacks. Progress is tested for
// presence, not for its value, so a job at 0 prints 0 and not null.
Json jobJson(const BackgroundActivityRecord& record) {
    return {{"title", record.title},
            {"kind", backgroundActivityKindRaw(record.kind)},
            {"state", backgroundActivityStateRaw(record.state)},
            {"phase", optionalText(record.phase)},
            {"progress", record.progress ? Json(*record.progress) : Json()},
            {"magnitude", optionalText(record.magnitude)},
            {"message", optionalText(record.message)},
            {"recoverySuggestion", optionalText(record.recoverySuggestion)},
            {"failureCode", record.failure ? Json(rawValue(record.failure->code)) : Json()},
            {"retryOffered", record.capabilities.canRetry}};
}

// Keeps the order in which the centre lists its records.
Json jobsJson(const BackgroundActivityCenter& center) {
    Json jobs = Json::array();
    for (const auto& record : center.records()) jobs.push_back(jobJson(record));
    return jobs;
}

// Uses the overload that reports through an error code, so a missing file gives null where an
// empty one gives 0.
Json fileSize(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    return error ? Json() : Json(static_cast<std::int64_t>(size));
}

// SQLite names its write-ahead log by adding "-wal" to the full file name:
// "transcripts.sqlite-wal". When there is no such file its size is null.
Json databaseSizes(const fs::path& database) {
    return {{"database", fileSize(database)}, {"wal", fileSize(database.string() + "-wal")}};
}

// The check does not throw, so a missing path, a plain file and a path that cannot be examined all
// end in the same message with exit code 2.
fs::path supportFolder(Arguments& a) {
    const fs::path support = a.required("support");
    std::error_code error;
    if (!fs::is_directory(support, error)) throw CommandError("not a support folder: " + support.string(), 2);
    return support;
}

// The history file lies in the support folder, so the command works with that folder's own job
// history. The clock is passed as a function as well as a starting time, so the centre can ask for
// the time later on.
std::shared_ptr<BackgroundActivityCenter> jobsCenter(const fs::path& support) {
    return std::make_shared<BackgroundActivityCenter>(
        support / BackgroundActivityCenter::kHistoryFileName, 50, std::chrono::system_clock::now(),
        [] { return std::chrono::system_clock::now(); }, 0);
}

// The callback holds a reference to the array, which must therefore outlive the service given this
// environment; both callers declare it before the service. A failure is recorded here and then
// still reported in the usual way.
Service::Environment printingEnvironment(Json& reported) {
    Service::Environment environment;
    environment.report = [&reported](const TovrinFailure& failure, TovrinErrorArea area) {
        reported.push_back({{"code", rawValue(failure.code)}, {"area", rawValue(area)}});
        failure.report(area);
    };
    return environment;
}

// Opens the store, measures the files, runs the service in a block of its own, closes the store
// and measures again. Nothing is printed until the end, so a CommandError on the way leaves
// standard output empty.
int compactCommand(Arguments& a) {
    ensureCoreApplication();
    const fs::path support = supportFolder(a);
    const fs::path database = support / TranscriptStore::kDatabaseFileName;
    auto center = jobsCenter(support);
    // Stays null with --no-store; the service then gets a null store from its callback, and the
    // command shows how it answers that.
    std::shared_ptr<TranscriptStore> store;
    if (!a.has("no-store")) {
        try {
            store = std::make_shared<TranscriptStore>(database);
        } catch (const std::exception& error) {
            throw CommandError("the transcript database cannot be opened: " + std::string(error.what()));
        }
    }
    // Measured after the store has been opened, so whatever opening it does to the files is
    // already part of "before".
    const Json before = databaseSizes(database);
    Json reported = Json::array();
    Json transitions = Json::array();
    Json answers = Json::array();
    {
        // The block destroys the service before the store is released below. The callback captures
        // the store by reference, so it must not be called after this function ends.
        Service service(center, [&store] { return store; }, nullptr, {}, printingEnvironment(reported));
        // Connected before the first compaction is asked for, so its change to compacting is not
        // missed. Changes of other properties are ignored. The service is also the context object,
        // so the connection ends with it.
        QObject::connect(&service, &ObservableObject::changed, &service, [&](PropertyId id) {
            if (id == Service::isCompactingKey) transitions.push_back(service.isCompacting());
        });
        const std::optional<std::string> magnitude = a.value("magnitude");
        answers.push_back(service.compactTranscriptDatabase(magnitude));
        // The second request follows at once, before the wait below, so it can meet the first
        // compaction still under way. "answers" then holds two values, in the order of the calls.
        if (a.has("twice")) answers.push_back(service.compactTranscriptDatabase(magnitude));
        // The work ends through the event loop; if the condition is not met the command fails and
        // prints no partial result.
        if (!awaitCondition([&] { return !service.isCompacting(); }))
            throw CommandError("the compaction did not end");
        if (a.has("retry")) {
            // Looks at the front settled record alone. If there is none, or it did not fail, the
            // command ends with an error, so the output cannot be taken for that of a retried job.
            const auto settled = center->settledRecords();
            if (settled.empty() || settled.front().state != BackgroundActivityState::failed)
                throw CommandError("no failed job to retry");
            center->requestRetry(settled.front().id);
            if (!awaitCondition([&] { return !service.isCompacting(); }))
                throw CommandError("the retried compaction did not end");
        }
    }
    // Releases this function's hold on the store before the second measurement. SQLite normally
    // folds the log back into the database and removes it when the last connection closes, so
    // "wal" can be a number before and null after.
    store.reset();
    // Writes out the history that is still pending before the result is printed.
    center->flushHistory();
    printJson({{"answers", answers},
               {"isCompacting", transitions},
               {"jobs", jobsJson(*center)},
               {"reported", reported},
               {"before", before},
               {"after", databaseSizes(database)}});
    return 0;
}

// A provider whose model is never there: the build's default without a text model.
class UnavailableEmbeddingProvider final : public EmbeddingProviding {
public:
    const std::string& modelIdentifier() const override { return m_identifier; }
    // Throws where an empty vector could be mistaken for a result.
    std::vector<float> embed(std::string_view, std::stop_token) override {
        throw EmbeddingError(EmbeddingError::Kind::modelUnavailable);
    }
    // Agrees with hasModel: neither the assets nor a model are there, and so unloadModel has
    // nothing to do.
    bool assetsAreAvailable() override { return false; }
    void unloadModel() override {}
    bool hasModel() const override { return false; }

private:
    std::string m_identifier = "tovrin.unavailable";
};

// Runs one model preparation and records each step the centre announces, then prints the steps
// with the job's final record.
int prepareModelsCommand(Arguments& a) {
    ensureCoreApplication();
    // Called for its checks alone: --support must name a folder, though the centre here has no
    // history file and the stores are null.
    supportFolder(a);
    // A centre of this run alone: the steps are those of one job.
    auto center = std::make_shared<BackgroundActivityCenter>(
        std::nullopt, 50, std::chrono::system_clock::now(), [] { return std::chrono::system_clock::now(); }, 0);
    std::shared_ptr<EmbeddingProviding> provider;
    // Chooses between a provider without a model and the one for UI tests, so both outcomes can be
    // run.
    if (a.has("embedding-unavailable")) provider = std::make_shared<UnavailableEmbeddingProvider>();
    else provider = std::make_shared<UITestEmbeddingProvider>(kUITestEmbeddingModelIdentifier);
    // Both store callbacks return null, so there are no transcripts to embed and the run is
    // limited to the model itself.
    auto embeddings = std::make_shared<DurableTranscriptEmbeddingService>(
        provider, [] { return std::shared_ptr<TranscriptStore>(); }, [] { return std::shared_ptr<LibraryStore>(); },
        makeScheduler(), center);
    Json reported = Json::array();
    Service::Environment environment = printingEnvironment(reported);
    const std::optional<std::string> locale = a.value("locale");
    // Captures a copy, so the callback does not depend on this function's variable. Without
    // --locale it returns an empty optional.
    environment.localePreference = [locale] { return locale; };
    Json steps = Json::array();
    // Added before the service starts, so the first step is caught. Each notification appends the
    // present state of the matching record, so two notifications without a visible change give two
    // equal steps.
    const int observer = center->addObserver([&] {
        for (const auto& record : center->records())
            if (record.title == Service::kModelsTitle)
                steps.push_back({{"state", backgroundActivityStateRaw(record.state)},
                                 {"phase", optionalText(record.phase)},
                                 {"progress", record.progress ? Json(*record.progress) : Json()}});
    });
    {
        Service service(center, [] { return std::shared_ptr<TranscriptStore>(); }, embeddings, {}, environment);
        service.prepareOnDeviceModels();
        if (!awaitCondition([&] { return !service.isPreparingModels(); }))
            throw CommandError("the model preparation did not end");
    }
    // Removed after the service is gone, so changes made while it shuts down are still recorded,
    // and before the steps are printed.
    center->removeObserver(observer);
    printJson({{"steps", steps},
               {"job", center->records().empty() ? Json() : jobJson(center->records().front())},
               {"reported", reported}});
    return 0;
}

// A transcribed file for flows: its transcript indexed into the support folder's database.
int indexFixtureCommand(Arguments& a) {
    const fs::path support = supportFolder(a);
    const fs::path media = a.required("media");
    // Ten segments unless told otherwise; 0 gives a transcript without segments and a duration of
    // 0.
    const std::int64_t segments = a.optionalInt("segments").value_or(10);
    TranscriptDocument document;
    document.engine = "pocketsphinx";
    document.languageCode = "en-US";
    // Two seconds are allowed for each segment: with --segments 3 the duration is 6 and the
    // segments are placed at 0, 2 and 4, with the texts "spoken words 0" to "spoken words 2".
    document.durationSeconds = 2.0 * static_cast<double>(segments);
    for (std::int64_t i = 0; i < segments; ++i)
        document.segments.push_back({i, 2.0 * static_cast<double>(i), 1.5, std::nullopt, "spoken words " + std::to_string(i)});
    // The sidecar beside the media too: the index is derived from it.
    auto written = TranscriptSidecar::write(document, media);
    // A failed write ends the command before the database is opened, so no index is made without
    // its sidecar.
    if (!written) throw CommandError("the sidecar could not be written beside " + media.string());
    TranscriptStore store(support / TranscriptStore::kDatabaseFileName);
    // The times are default values and not read from the media file, so the result does not depend
    // on when that file was written. Its parent path is passed as the folder.
    store.indexTranscript(media.string(), media.parent_path().string(), document, SystemTime{}, SystemTime{},
                          document.effectiveCompletion());
    // Read back from the store and not taken from the document, so the output tells what the index
    // holds.
    const auto statistics = store.statistics(std::string());
    printJson({{"files", statistics.fileCount}, {"segments", statistics.segmentCount}});
    return 0;
}

// Needs no database, service or jobs centre: the options fill the figures, and the panel's own
// text functions turn them into output.
int textsCommand(Arguments& a) {
    SearchIndexFigures figures;
    figures.hasModel = true;
    // With --no-stats the statistics stay unset, which differs from counts of 0, and --segments
    // and --embedded are not asked for. Otherwise both are required.
    if (!a.has("no-stats")) {
        TranscriptStore::TranscriptionStatistics statistics;
        statistics.segmentCount = a.requiredInt("segments");
        statistics.embeddingCount = a.requiredInt("embedded");
        figures.statistics = statistics;
    }
    // Stays optional, so a size not given differs from a size of 0; the folder counts below fall
    // back to 0 instead.
    figures.databaseSizeBytes = a.optionalInt("size");
    figures.transcriptionFolderCount = a.optionalInt("folders").value_or(0);
    figures.visualSearchFolderCount = a.optionalInt("visual-folders").value_or(0);
    Json confirmations = Json::object();
    // The confirmations are listed by hand, so a new one appears in the output once it is added
    // here.
    for (const auto confirmation : {MaintenanceConfirmation::embeddings, MaintenanceConfirmation::index,
                                    MaintenanceConfirmation::compact, MaintenanceConfirmation::visualSearch}) {
        const MaintenanceAlert alert = maintenanceAlert(confirmation);
        // Keyed by the confirmation's raw value. The message depends on the figures, while the
        // title and button text come from the confirmation alone.
        confirmations[rawValue(confirmation)] = {{"title", alert.title},
                                                 {"confirmButton", alert.confirmButton},
                                                 {"destructive", alert.destructive},
                                                 {"message", confirmationMessage(confirmation, figures)}};
    }
    printJson({{"tiles",
                {{"segments", segmentsTileValue(figures)},
                 {"coverage", coverageTileValue(figures)},
                 {"sizeOnDisk", sizeOnDiskTileValue(figures)}}},
               {"compactionMagnitude", optionalText(databaseSizeText(figures))},
               {"confirmations", confirmations}});
    return 0;
}

// The vector names the options that take no value; --support and --magnitude take one and are not
// in it. The parentheses around it keep the preprocessor from splitting the macro's arguments at
// the commas between the braces.
TOVRIN_DEV_COMMAND("maintenance compact",
                   "Compact a support folder's transcript database through the maintenance service and its jobs "
                   "centre; prints the jobs, the isCompacting transitions and the file sizes before and after: "
                   "--support DIR [--magnitude TEXT] [--no-store] [--twice] [--retry]",
                   (std::vector<std::string>{"no-store", "twice", "retry"}), compactCommand);
TOVRIN_DEV_COMMAND("maintenance prepare-models",
                   "Prepare the on-device models as a job (the installed speech model checked, then the "
                   "semantic-search model); prints each progress step and the final record: --support DIR "
                   "[--locale ID] [--embedding-unavailable]",
                   (std::vector<std::string>{"embedding-unavailable"}), prepareModelsCommand);
// The flag list is empty because each option of this command takes a value.
TOVRIN_DEV_COMMAND("maintenance index-fixture",
                   "Write a transcript of N segments as a media file's sidecar and index it into a support folder's "
                   "transcript database: "
                   "--support DIR --media FILE [--segments N]",
                   {}, indexFixtureCommand);
// main finds a command by the words of its path, so a "settings" command can be registered next to
// the "maintenance" ones.
TOVRIN_DEV_COMMAND("settings search-index-texts",
                   "The Search & Index panel's tile values and four confirmations for given figures: --segments N "
                   "--embedded M [--size BYTES] [--folders N] [--visual-folders N] [--no-stats]",
                   (std::vector<std::string>{"no-stats"}), textsCommand);

}  // namespace
}  // namespace tovrin::dev
