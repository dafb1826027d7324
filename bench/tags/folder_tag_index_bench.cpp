// The folder tag index of one folder of 10,000 files carrying 50,000
// assignments of 1,000 tags (whole-file and ranges), and the rebuild after
// one tag change there, against the floor: one plain loop grouping the same
// 50,000 assignments into a hash map by source.
#include "Tovrin/tags/folder_tag_index.h"

#include "TovrinIntelligenceCore/foundation/uuid_hash.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

using namespace tovrin;

namespace {

constexpr int kFiles = 10'000;
constexpr int kAssignments = 50'000;
constexpr int kTags = 1'000;
const std::string kFolder = "/media/library/clips";

struct Library {
    UserTagArchive archive;
    std::vector<std::filesystem::path> files;
};

const Library& library() {
    static const Library built = [] {
        Library l;
        for (int t = 0; t < kTags; ++t)
            l.archive.tags.push_back({Uuid::random(), UserTagName::make("Tag " + std::to_string(t)), 1, 1});
        for (int f = 0; f < kFiles; ++f) {
            UserTagSource source;
            source.id = Uuid::random();
            source.path = kFolder + "/clip-" + std::to_string(f) + ".mov";
            l.archive.sources.push_back(source);
            l.files.emplace_back(source.path);
        }
        for (int a = 0; a < kAssignments; ++a) {
            const UserTag& tag = l.archive.tags[std::size_t((a * 7) % kTags)];
            const UserTagSource& source = l.archive.sources[std::size_t(a % kFiles)];
            const UserTagExtent extent =
                a % 3 == 0 ? UserTagExtent::wholeFile() : UserTagExtent::range(MomentInterval(a % 100, a % 100 + 1));
            l.archive.assignments.push_back({tag.id, {source.id, extent}, 1});
        }
        return l;
    }();
    return built;
}

// Every source where it was recorded: the build alone, without the disk.
std::optional<UserTagSource> recorded(const UserTagSource& source) { return source; }

void BM_Floor_GroupAssignmentsInAHashMap(benchmark::State& state) {
    const Library& l = library();
    for (auto _ : state) {
        std::unordered_map<Uuid, std::vector<const UserTagAssignment*>> grouped;
        for (const UserTagAssignment& a : l.archive.assignments) grouped[a.target.sourceID].push_back(&a);
        benchmark::DoNotOptimize(grouped);
    }
    state.counters["assignments"] = kAssignments;
}
BENCHMARK(BM_Floor_GroupAssignmentsInAHashMap)->Unit(benchmark::kMillisecond);

void BM_BuildFolderTagIndex(benchmark::State& state) {
    const Library& l = library();
    std::size_t items = 0;
    for (auto _ : state) {
        const FolderTagIndex index = buildFolderTagIndex(l.archive, kFolder, l.files, recorded);
        items = index.items.size();
        benchmark::DoNotOptimize(index);
    }
    state.counters["items"] = double(items);
}
BENCHMARK(BM_BuildFolderTagIndex)->Unit(benchmark::kMillisecond);

// One more Moment on one file, as after one tag change: the whole index is
// built again and the one changed entry found against the previous index.
void BM_RebuildAfterOneTagChange(benchmark::State& state) {
    Library changed = library();
    const FolderTagIndex before = buildFolderTagIndex(changed.archive, kFolder, changed.files, recorded);
    changed.archive.assignments.push_back(
        {changed.archive.tags.front().id, {changed.archive.sources.front().id, UserTagExtent::range(MomentInterval(500, 501))}, 1});
    std::size_t differing = 0;
    for (auto _ : state) {
        const FolderTagIndex after = buildFolderTagIndex(changed.archive, kFolder, changed.files, recorded);
        differing = 0;
        for (const auto& [path, tags] : after.items) {
            const auto found = before.items.find(path);
            if (found == before.items.end() || found->second != tags) ++differing;
        }
        benchmark::DoNotOptimize(after);
    }
    state.counters["changed"] = double(differing);
}
BENCHMARK(BM_RebuildAfterOneTagChange)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
