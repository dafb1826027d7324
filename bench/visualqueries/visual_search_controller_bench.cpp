// One description searched through the Visual Search controller, end to end,
// at 10,000 indexed pictures directly in one folder, with the automation
// mode's fixture provider (its 20 ms pause is the model's share): a new
// description each iteration (the vector inferred) and the same one again
// (the held vector reused). The counters split each run as its measurement
// does. Beside it, on the same files, the bare ImageVectorRepository::search
// over the same candidates, the floor of the ranking step, and the bare
// scope read (the library's targets made candidates). The fixture's
// space has three components, so 10,000 vectors crowd each other and the
// near-duplicate rule leaves fewer than 100 results (counter "results").

#include "Tovrin/shell/ui_test_visual_search_embedding_provider.h"
#include "tests/Tovrin/visualsearch/queries/visual_query_fixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace tovrin {
namespace {

constexpr std::int64_t kFiles = 10000;
using Controller = VisualSearchController;

std::filesystem::path makeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "visualquery-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return realPath(pattern).value();
}

// A monitored folder of kFiles pictures on disk, each an asset with its
// current revision in "library.sqlite" and a fixture-space vector in the
// image store.
struct Folder {
    std::filesystem::path root = makeTempFolder();
    std::filesystem::path photos = root / "Photos";
    std::shared_ptr<LibraryStore> library;
    std::shared_ptr<ImageVectorRepository> images;
    std::string directoryID;
    ImageVectorSubjectSet subjects;

    Folder() {
        std::filesystem::create_directories(photos);
        library = std::make_shared<LibraryStore>(LibraryStore::open(root / "library.sqlite"));
        images = std::make_shared<ImageVectorRepository>(root / ImageVectorRepository::kDatabaseFileName);
        directoryID =
            library->setCapability(Controller::kCapabilityID, true, photos.string(), {}, test::visualFixtureTime());
        const auto space = EmbeddingSpaceIdentity::make(kUITestVisualSearchRecipeIdentifier, 3);
        std::mt19937 random(42);
        std::normal_distribution<float> normal;
        library->write([&](Connection& db) {
            for (std::int64_t i = 0; i < kFiles; ++i) {
                const std::string asset = "asset-" + std::to_string(i);
                const auto path = photos / (asset + ".jpg");
                std::ofstream(path, std::ios::binary) << "picture";
                const auto revision = test::VisualQueryLibrary::revisionID(asset, "r1");
                test::VisualQueryLibrary::recordAsset(db, asset, revision, directoryID, path,
                                                      "location-" + std::to_string(i));
            }
        });
        for (std::int64_t i = 0; i < kFiles; ++i) {
            const std::string asset = "asset-" + std::to_string(i);
            const auto subject = test::VisualQueryLibrary::subject(asset, "r1", directoryID);
            std::vector<float> v{normal(random), normal(random), normal(random)};
            const double squares = double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2];
            const auto length = static_cast<float>(std::sqrt(squares));
            for (auto& x : v) x /= length;
            images->publish(subject, NormalizedEmbedding::make(std::move(v), space, 0.001), test::visualFixtureTime());
            subjects.insert(subject);
        }
    }
    ~Folder() {
        images.reset();
        library.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

Folder& folder() {
    static Folder made;
    return made;
}

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "tovrin_visualqueries_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The controller with its debounce fired at once (the wait is the user's, not the query's).
std::unique_ptr<Controller> makeController(Folder& f) {
    Controller::Timing timing;
    timing.after = [](std::chrono::milliseconds, QObject* context, std::function<void()> fire) {
        QTimer::singleShot(0, context, std::move(fire));
    };
    return std::make_unique<Controller>(
        std::make_shared<UITestVisualSearchEmbeddingProvider>(UITestVisualSearchEmbeddingProvider::kControlledDelay),
        f.images, f.library, std::make_shared<VisualThumbnailGenerator>(), Controller::defaultVideoFrame,
        std::move(timing), std::make_shared<MemoryTraceSink>());
}

bool runOnce(Controller& controller, const std::string& text, const std::filesystem::path& scope) {
    QEventLoop loop;
    bool succeeded = false;
    const auto connection = QObject::connect(&controller, &Controller::published, &loop,
                                             [&](Controller::Publication publication, std::int64_t) {
                                                 succeeded = publication == Controller::Publication::results;
                                                 loop.quit();
                                             });
    controller.searchText(text, scope, {VisualEmbeddingCandidateKind::stillImage}, false, false);
    loop.exec();
    QObject::disconnect(connection);
    return succeeded;
}

// arg 0: a new description each time (inferred); 1: the same again (reused).
void controllerTextQuery(benchmark::State& state) {
    application();
    Folder& f = folder();
    const bool reuse = state.range(0) != 0;
    auto controller = makeController(f);
    if (!runOnce(*controller, "a red barn", f.photos)) return state.SkipWithError("the first query failed");
    double query = 0, scope = 0, ranking = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        const std::string text = reuse ? "a red barn" : "a red barn " + std::to_string(n);
        if (!runOnce(*controller, text, f.photos)) return state.SkipWithError("a query failed");
        const auto& m = controller->lastMeasurement().value();
        query += m.queryMilliseconds;
        scope += m.scopeReadMilliseconds;
        ranking += m.rankingMilliseconds;
        ++n;
    }
    state.counters["results"] = double(controller->results().size());
    state.counters["queryMs"] = query / double(n);
    state.counters["scopeReadMs"] = scope / double(n);
    state.counters["rankingMs"] = ranking / double(n);
    state.counters["eligible"] = double(controller->eligibleCount());
    state.counters["indexed"] = double(controller->indexedCount());
}

// The ranking alone: the store's search of the same candidates for the same vector.
void bareRepositorySearch(benchmark::State& state) {
    Folder& f = folder();
    const auto query = NormalizedEmbedding::make(UITestVisualSearchEmbeddingProvider::vectorForText("a red barn"),
                                                 EmbeddingSpaceIdentity::make(kUITestVisualSearchRecipeIdentifier, 3),
                                                 0.001);
    ImageVectorSearchOutcome outcome;
    for (auto _ : state) {
        outcome = f.images->search(query, f.subjects, std::nullopt, Controller::kResultLimit,
                                   Controller::kDuplicateSimilarityThreshold, false);
        benchmark::DoNotOptimize(outcome.matches.data());
    }
    state.counters["results"] = double(outcome.matches.size());
    state.counters["rankingRounds"] = double(outcome.metrics.rankingRounds);
    state.counters["vectorsDecoded"] = double(outcome.metrics.vectorsDecoded);
}

// The scope read alone: the folder's library targets and the candidates made of them.
void bareScopeRead(benchmark::State& state) {
    Folder& f = folder();
    VisualEligibleMap eligible;
    for (auto _ : state) {
        const auto targets = f.library->capabilityTargetsInFolder(Controller::kCapabilityID, f.photos.string());
        eligible = Controller::scopeTargets(targets, {VisualEmbeddingCandidateKind::stillImage});
        benchmark::DoNotOptimize(eligible.size());
    }
    state.counters["eligible"] = double(eligible.size());
}

BENCHMARK(controllerTextQuery)->ArgName("reuse")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(bareRepositorySearch)->Unit(benchmark::kMillisecond);
BENCHMARK(bareScopeRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

BENCHMARK_MAIN();
