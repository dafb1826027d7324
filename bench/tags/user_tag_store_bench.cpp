// The tag database at a real library's size.
//
// Check: classifying 20,000 tagged temporary files (each located at its
// stored path and its identity re-read) against a plain statx loop over the
// same files in the same run; and the whole availability check as the tag
// controller runs it (pages, classification and one recorded result per
// file), for the cost of the writes.
// Summaries: one summary per tag over 20,000 sources and 200,000
// assignments against a plain SELECT COUNT(*) over the same two tables.
#include "Tovrin/tags/store/user_tag_store.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 20'000;
constexpr int kTags = 100;
constexpr int kAssignmentsPerSource = 10;

struct Library {
    fs::path root;
    std::shared_ptr<InjectedVolumeFacts> volumes;
    std::shared_ptr<UserTagStore> store;
    std::vector<UserTagSource> sources;
    std::vector<std::string> paths;

    Library() {
        root = fs::temp_directory_path() / ("tovrin-tagstore-bench-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        VolumeFacts facts{fs::canonical(root).string(), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", true, false, ""};
        volumes = std::make_shared<InjectedVolumeFacts>(std::vector<VolumeFacts>{facts});
        store = UserTagStore::open(root / "user-tags.sqlite", volumes);
        for (int i = 0; i < kFiles; ++i) {
            const fs::path folder = root / ("folder" + std::to_string(i % 100));
            fs::create_directories(folder);
            const fs::path file = folder / ("clip" + std::to_string(i) + ".mov");
            std::ofstream(file) << i;
            paths.push_back(fs::canonical(file).string());
            sources.push_back(UserTagSource::observe(paths.back(), Uuid::random(), false, *volumes));
        }
        store->write([&](Connection& db) {
            std::vector<Uuid> tags;
            Statement tag = db.prepare("INSERT INTO user_tags (id, name, name_key, created_at, updated_at) VALUES (?, ?, ?, 1, 1)");
            for (int t = 0; t < kTags; ++t) {
                tags.push_back(Uuid::random());
                tag.reset();
                tag.bind(1, tags.back().string()).bind(2, "Tag " + std::to_string(t)).bind(3, "tag " + std::to_string(t));
                tag.step();
            }
            Statement source = db.prepare("INSERT INTO user_tag_sources (id, payload) VALUES (?, ?)");
            Statement assignment = db.prepare(
                "INSERT INTO user_tag_assignments (tag_id, source_id, extent_key, extent, assigned_at, target_kind, "
                "start_seconds, end_seconds) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            for (std::size_t s = 0; s < sources.size(); ++s) {
                source.reset();
                source.bind(1, sources[s].id.string()).bind(2, json::encodeCompact(encodeUserTagSource(sources[s])));
                source.step();
                UserTagStore::projectSourceColumns(db, sources[s]);
                for (int a = 0; a < kAssignmentsPerSource; ++a) {
                    const bool whole = a == 0;
                    const UserTagExtent extent = whole ? UserTagExtent::wholeFile() : UserTagExtent::range(MomentInterval(a, a + 1));
                    assignment.reset();
                    assignment.bind(1, tags[(s + std::size_t(a) * 7) % kTags].string()).bind(2, sources[s].id.string());
                    assignment.bind(3, extent.storageKey()).bind(4, json::encodeCompact(encodeUserTagExtent(extent)));
                    assignment.bind(5, double(s)).bind(6, whole ? "file" : "range");
                    if (whole) {
                        assignment.bindNull(7).bindNull(8);
                    } else {
                        assignment.bind(7, double(a)).bind(8, double(a + 1));
                    }
                    assignment.step();
                }
            }
        });
    }
    ~Library() {
        store.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Library& library() {
    static Library built;
    return built;
}

void BM_StatxLoop(benchmark::State& state) {
    auto& lib = library();
    for (auto _ : state) {
        std::int64_t bytes = 0;
        for (const auto& path : lib.paths) {
            struct statx info {};
            if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) == 0)
                bytes += std::int64_t(info.stx_size);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_StatxLoop)->Unit(benchmark::kMillisecond);

void BM_CheckAvailability(benchmark::State& state) {
    auto& lib = library();
    const auto mounted = lib.store->mountedVolumeIdentifiers();
    for (auto _ : state) benchmark::DoNotOptimize(lib.store->checkAvailability(lib.sources, mounted));
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_CheckAvailability)->Unit(benchmark::kMillisecond);

// What refreshAvailability does on its worker, without the event loop.
void BM_WholeCheckWithRecords(benchmark::State& state) {
    auto& lib = library();
    for (auto _ : state) {
        const auto mounted = lib.store->mountedVolumeIdentifiers();
        std::optional<std::string> cursor;
        for (;;) {
            const auto page = lib.store->sourcesPage(cursor, UserTagStore::kCheckPageSize);
            if (page.empty()) break;
            for (const auto& result : lib.store->checkAvailability(page, mounted)) {
                const auto path = result.current ? std::optional(result.current->path) : std::nullopt;
                lib.store->write([&](Connection& db) {
                    UserTagStore::recordSourceCheck(db, result.status, std::nullopt, path, result.stored);
                });
            }
            cursor = page.back().id.string();
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_WholeCheckWithRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CountRows(benchmark::State& state) {
    auto& lib = library();
    for (auto _ : state) {
        std::int64_t rows = 0;
        lib.store->read([&](Connection& db) {
            Statement sources = db.prepare("SELECT COUNT(*) FROM user_tag_sources");
            sources.step();
            Statement assignments = db.prepare("SELECT COUNT(*) FROM user_tag_assignments");
            assignments.step();
            rows = sources.columnInt64(0) + assignments.columnInt64(0);
        });
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_CountRows)->Unit(benchmark::kMillisecond);

void BM_Summaries(benchmark::State& state) {
    auto& lib = library();
    for (auto _ : state) benchmark::DoNotOptimize(lib.store->summaries(std::nullopt));
}
BENCHMARK(BM_Summaries)->Unit(benchmark::kMillisecond);

void BM_SummariesOfOneFolder(benchmark::State& state) {
    auto& lib = library();
    const std::string folder = fs::path(lib.paths.front()).parent_path().string();
    for (auto _ : state) benchmark::DoNotOptimize(lib.store->summaries(folder));
}
BENCHMARK(BM_SummariesOfOneFolder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
