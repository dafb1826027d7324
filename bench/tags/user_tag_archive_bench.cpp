// Validating a large tag archive (100,000 sources and assignments, 1,000
// tags with one alias each) against one pass that only inserts the same ids
// and keys into hash sets: the floor any linear validation stands on.
#include "Tovrin/tags/tags.h"

#include "TovrinIntelligenceCore/foundation/uuid_hash.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>

using namespace tovrin;

namespace {

constexpr int kTags = 1'000;
constexpr int kSources = 100'000;

Uuid numbered(std::uint32_t kind, std::uint32_t n) {
    std::array<std::uint8_t, 16> bytes{};
    for (int i = 0; i < 4; ++i) bytes[i] = std::uint8_t(kind >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes[12 + i] = std::uint8_t(n >> (8 * i));
    bytes[6] = 0x40;
    bytes[8] = 0x80;
    return Uuid(bytes);
}

const UserTagArchive& archive() {
    static const UserTagArchive built = [] {
        UserTagArchive a;
        for (int t = 0; t < kTags; ++t) {
            a.tags.push_back({numbered(1, t), UserTagName::make("Tag " + std::to_string(t)), 1, 2});
            a.aliases["old tag " + std::to_string(t)] = numbered(1, t);
        }
        const std::vector<std::uint8_t> volume = {'v', 'o', 'l'};
        for (int s = 0; s < kSources; ++s) {
            UserTagSource source;
            source.id = numbered(2, s);
            source.path = "/media/disk/clips/" + std::to_string(s) + ".mov";
            source.volumeIdentifier = volume;
            source.fileResourceIdentifier = std::vector<std::uint8_t>(16, std::uint8_t(s));
            for (int i = 0; i < 4; ++i) (*source.fileResourceIdentifier)[i] = std::uint8_t(s >> (8 * i));
            source.createdAt = 1000 + s;
            source.byteCount = s;
            source.modifiedAt = 2000 + s;
            a.sources.push_back(std::move(source));
            const UserTagExtent extent =
                s % 2 ? UserTagExtent::wholeFile() : UserTagExtent::range(MomentInterval(s % 100, s % 100 + 5.5));
            a.assignments.push_back({numbered(1, s % kTags), {numbered(2, s), extent}, 3});
        }
        a.validated();  // the archive is valid, so every rule runs to the end
        return a;
    }();
    return built;
}

void BM_Validated(benchmark::State& state) {
    const auto& a = archive();
    for (auto _ : state) benchmark::DoNotOptimize(a.validated());
    state.SetItemsProcessed(state.iterations() * (kSources * 2 + kTags * 2));
}

// Inserts the tag ids, source ids, name keys, assignment keys and alias keys
// into hash sets, with no other check.
void BM_HashSetInsertsOnly(benchmark::State& state) {
    const auto& a = archive();
    for (auto _ : state) {
        std::unordered_set<Uuid> tags, sources;
        std::unordered_set<std::string> keys;
        std::unordered_set<UserTagAssignmentKey> assignments;
        tags.reserve(a.tags.size());
        sources.reserve(a.sources.size());
        keys.reserve(a.tags.size() + a.aliases.size());
        assignments.reserve(a.assignments.size());
        for (const auto& tag : a.tags) {
            tags.insert(tag.id);
            keys.insert(tag.name.key());
        }
        for (const auto& source : a.sources) sources.insert(source.id);
        for (const auto& assignment : a.assignments) assignments.insert(assignment.key());
        for (const auto& [key, id] : a.aliases) keys.insert(key);
        benchmark::DoNotOptimize(assignments.size() + sources.size() + tags.size() + keys.size());
    }
    state.SetItemsProcessed(state.iterations() * (kSources * 2 + kTags * 2));
}

}  // namespace

BENCHMARK(BM_Validated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashSetInsertsOnly)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
