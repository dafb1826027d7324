// The browser host coordinator's apply against its baselines, in one run:
//
//   build/bin/tovrin_browserhost_bench
//
// Update/<case>/<n>: updateItems with the model apply and a QListView
// attached, for an unchanged list, one item changed, one insertion and a full
// re-sort (reversed by name), at 10,000 and 50,000 items. MapRebuild/<n>: a
// plain std::unordered_map<QString,int> of the same ids rebuilt; Reset/<n>: a
// model reset with a QListView attached. SelectionOnly: an apply whose items
// revision did not move on 10,000 items, against SelectIds, the selection
// write alone. The re-sort's reported complexity should be N log N or less.
#include "Tovrin/browserhost/browserhost.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "bench/support/qt_benchmark_main.h"
#include "bench/support/reset_list_model.h"

#include "tests/support/app_state_services.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QListView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tovrin {
namespace {

// Builds items whose name order equals their index order: counting from 1000000 keeps the numbers
// at seven digits, so clip-1000002 sorts before clip-1000010. Reversing the list is therefore a
// true reversal by name. The size equals the index, which makes every item's content distinct.
std::vector<FileItem> listing(int count) {
    std::vector<FileItem> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::filesystem::path url = "/Media/Trip/clip-" + std::to_string(1000000 + i) + ".mov";
        items.push_back(FileItem::placeholder(url, url.filename().string(), false, MediaKind::video, false, std::nullopt));
        items.back().fileSize = i;
    }
    return items;
}

using bench::attachedView;

enum Case { unchanged, oneChanged, oneInserted, reSorted };

// Times switching a coordinator between two prepared lists, including the view's layout. Both
// lists and the first update are made before the loop, so they stay out of the figure.
void BM_Update(benchmark::State& state, Case which) {
    const int n = static_cast<int>(state.range(0));
    BrowserHostCoordinatorBase coordinator(nullptr);
    // Declared after the coordinator so that it is destroyed first, while the model it shows still
    // exists.
    auto view = attachedView(coordinator.model());
    const std::vector<FileItem> base = listing(n);
    std::vector<FileItem> other = base;
    switch (which) {
    case unchanged: break;
    // No generated size is negative, so -1 is sure to differ from the item's old value.
    case oneChanged: other[static_cast<std::size_t>(n / 2)].fileSize = -1; break;
    case oneInserted:
        // The new row goes in the middle, at 5,000 of 10,000, so half the rows shift. On every
        // second iteration the switch back to the base list removes it again, so the figure
        // averages insertions and removals.
        other.insert(other.begin() + n / 2, FileItem::placeholder("/Media/Trip/new.mov", "new.mov", false, MediaKind::video,
                                                                  false, std::nullopt));
        break;
    case reSorted: std::reverse(other.begin(), other.end()); break;
    }
    coordinator.updateItems(base);
    // The base list is already applied, so the first iteration must start with the other one to be
    // a change.
    bool flip = false;
    for (auto _ : state) {
        // Alternate so every iteration applies the change (unchanged: the same list).
        benchmark::DoNotOptimize(coordinator.updateItems(flip ? base : other));
        view->doItemsLayout();
        flip = !flip;
    }
    state.SetComplexityN(n);
}

void BM_MapRebuild(benchmark::State& state) {
    const auto items = listing(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<QString, int> rows;
        rows.reserve(items.size());
        // Converting each path to its key is part of the timed work, not just the map insertion.
        for (std::size_t i = 0; i < items.size(); ++i) rows.emplace(browserItemKey(items[i].id), static_cast<int>(i));
        benchmark::DoNotOptimize(rows);
    }
    state.SetComplexityN(state.range(0));
}

QVariant shownName(const FileItem& item) { return QString::fromStdString(item.displayName); }
using ResetModel = bench::ResetListModel<FileItem, shownName>;

// Follows the same steps as the re-sort case of BM_Update, with the same two lists, alternation
// and layout call, so the two times differ by how the model takes the new order.
void BM_Reset(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    ResetModel model;
    auto view = attachedView(model);
    const auto base = listing(n);
    auto reversed = base;
    std::reverse(reversed.begin(), reversed.end());
    bool flip = false;
    for (auto _ : state) {
        model.apply(flip ? base : reversed);
        view->doItemsLayout();
        flip = !flip;
    }
    state.SetComplexityN(n);
}

constexpr int kSelectionItems = 10000;

// Shared setup of the two selection benchmarks. Member order matters: the coordinator holds a
// pointer into the temporary state and the selection model one to the coordinator's model, so each
// must be built after, and destroyed before, what it points to.
struct SelectionFixture {
    test::TemporaryAppState temporary;
    BrowserHostCoordinatorBase coordinator{temporary.state.get()};
    QItemSelectionModel selection{&coordinator.model()};
    std::vector<std::set<std::filesystem::path>> choices;
    std::vector<std::vector<QString>> keys;
    SelectionFixture() {
        const auto items = listing(kSelectionItems);
        coordinator.updateItems(items);
        for (int c = 0; c < 2; ++c) {
            std::set<std::filesystem::path> chosen;
            std::vector<QString> chosenKeys;
            // Takes every 97th row from row c: 0, 97, ... 9991 and 1, 98, ... 9992. Each choice
            // has 104 items and they share none, so switching replaces the whole selection. Each
            // is stored as paths for the state and as keys for the selection model.
            for (int i = c; i < kSelectionItems; i += 97) {
                chosen.insert(items[static_cast<std::size_t>(i)].id);
                chosenKeys.push_back(browserItemKey(items[static_cast<std::size_t>(i)].id));
            }
            choices.push_back(std::move(chosen));
            keys.push_back(std::move(chosenKeys));
        }
    }
};

void BM_SelectionOnlyApply(benchmark::State& state) {
    SelectionFixture fixture;
    // The callback discards the function it is handed, so work passed to it never runs during the
    // benchmark.
    BrowserHostApply apply(fixture.coordinator, std::make_shared<BrowserHostLifecycle>([](std::function<void()>) {}));
    BrowserHostApplyInputs inputs{1, std::nullopt, {}, "/Media/Trip", ViewerMode::browser, 1};
    // Builds the full listing on each call, so a call from inside the loop would show up plainly
    // in the time.
    const auto items = [] { return listing(kSelectionItems); };
    // The first apply happens before the loop, so the timed ones repeat the same inputs with
    // nothing but the selection changed.
    apply.apply(inputs, items, {});
    std::size_t next = 0;
    for (auto _ : state) {
        inputs.selectedItemIDs = fixture.choices[next++ % 2];
        // The state receives the same ids as the inputs before the apply, and this write is timed
        // too.
        fixture.temporary.state->browserSelection().setSelectedItemIDs(inputs.selectedItemIDs);
        // Turns the reported rows back into ids and ends in the same selectIds call that
        // BM_SelectIds times alone. The gap between the two benchmarks is thus the apply, the
        // state write and this conversion.
        apply.apply(inputs, items, [&](const std::vector<int>& rows) {
            std::vector<QString> keys;
            keys.reserve(rows.size());
            for (int row : rows) keys.push_back(fixture.coordinator.model().idAt(row));
            selectIds(fixture.selection, keys);
        });
    }
}

void BM_SelectIds(benchmark::State& state) {
    SelectionFixture fixture;
    std::size_t next = 0;
    // The keys are prepared by the fixture, so nothing but the selection write is timed.
    // Alternating the two sets keeps each write a real change.
    for (auto _ : state) selectIds(fixture.selection, fixture.keys[next++ % 2]);
}

BENCHMARK_CAPTURE(BM_Update, Unchanged, unchanged)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Update, OneChanged, oneChanged)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Update, OneInserted, oneInserted)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
// The fit needs the item count that BM_Update sets through SetComplexityN, and at least two sizes
// to compare.
BENCHMARK_CAPTURE(BM_Update, ReSorted, reSorted)
    ->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_MapRebuild)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reset)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectionOnlyApply)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectIds)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovrin

// The attached list views are widgets, which require a QApplication rather than a plain core or
// GUI application object.
TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
