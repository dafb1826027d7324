// The live merge of a shown folder against the least it must do: a hash-map
// join of the same two listings by item id.
#include "Tovrin/browser/browser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <unordered_map>

using namespace tovrin;

namespace {

// One generated merge input. The current items carry full metadata, while the fresh ones are bare
// placeholders whose size, date and file identifier travel separately in the revisions, keyed by
// the fresh item's id.
struct Listings {
    std::vector<FileItem> current;
    std::vector<FileItem> fresh;
    LiveFolderMerge::Revisions revisions;
};

// 1% renamed, 1% changed in size, 1% deleted, 1% new; the rest unchanged.
Listings makeListings(std::size_t count) {
    Listings out;
    // One fixed date serves both sides, so a size change is the only difference an edited file
    // shows.
    const auto date = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = "clip " + std::to_string(i) + ".mov";
        FileItem item = FileItem::placeholder("/m/" + name, name, false, MediaKind::video, false, {});
        item.fileSize = std::int64_t(i);
        item.modifiedDate = date;
        // Identifiers start at 1 and are distinct, and the revision below repeats them. For a
        // renamed file this number is the only link to its previous item.
        item.fileIdentifier = i + 1;
        item.durationSeconds = 10;
        item.metadataState = MetadataLoadState::enriched;
        // Copied before the rename below alters the item, so the current listing keeps the old id
        // and name.
        out.current.push_back(item);
        if (i % 100 == 3) continue;  // deleted
        FileRevision revision{item.fileIdentifier, item.fileSize, date};
        if (i % 100 == 1) {  // renamed
            item.id = item.url = "/m/renamed " + name;
            item.displayName = "renamed " + name;
        }
        if (i % 100 == 2) revision.size = std::int64_t(i) + 1;  // changed
        FileItem fresh = FileItem::placeholder(item.id, item.displayName, false, MediaKind::video, false, {});
        out.revisions.emplace(fresh.id, revision);
        out.fresh.push_back(std::move(fresh));
        // The extra item gets no revision. At 10,000 items, 100 deletions and 100 additions cancel
        // out, so both listings hold 10,000.
        if (i % 100 == 4) {
            const std::string added = "new " + name;
            out.fresh.push_back(FileItem::placeholder("/m/" + added, added, false, MediaKind::video, false, {}));
        }
    }
    return out;
}

void BM_LiveFolderMerge(benchmark::State& state) {
    const Listings listings = makeListings(std::size_t(state.range(0)));
    for (auto _ : state) {
        auto result = LiveFolderMerge::merge(listings.current, listings.fresh, listings.revisions, {});
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Baseline: index the current listing, then build the new listing by copying
// each matched previous item (or the fresh one).
void BM_HashJoinBaseline(benchmark::State& state) {
    const Listings listings = makeListings(std::size_t(state.range(0)));
    for (auto _ : state) {
        // The keys are views into the paths of the listings, which outlive the map. Building and
        // destroying the map both count towards the measured time.
        std::unordered_map<std::string_view, const FileItem*> byID;
        byID.reserve(listings.current.size());
        for (const auto& item : listings.current) byID.emplace(item.id.native(), &item);
        std::vector<FileItem> items;
        items.reserve(listings.fresh.size());
        for (const auto& item : listings.fresh) {
            const auto it = byID.find(item.id.native());
            // Revisions are not consulted: a file changed in size still matches by id and its old
            // item is copied. Renamed and new items miss, 200 of 10,000, and the fresh item is
            // copied.
            items.push_back(it == byID.end() ? item : *it->second);
        }
        benchmark::DoNotOptimize(items);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_LiveFolderMerge)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashJoinBaseline)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
