// The keyed model against a reset, and the binder's coalescing against a
// refresh per change.
//
//   build-release/bin/tovrin_observation_bench
//
// KeyedMove*: 10,000 items of which 100 move; the keyed model emits 100
// moves (selection and current index kept), the plain model one reset.
// "View" variants have a QListView attached, which is where a reset costs.
// Resort*/<n>: a full re-sort (the list reversed, then back) of 10,000 and
// 30,000 items with a QListView attached: the keyed model against a reset.
// ThousandChanges*: 1,000 assignments in one turn to 10 properties a view
// reads: through the binder (one refresh), through the changed signal
// directly (one refresh per change), against one refresh alone.
#include "Tovrin/observation/binder.h"
#include "Tovrin/observation/keyed_item_model.h"
#include "Tovrin/observation/property.h"
#include "bench/support/qt_benchmark_main.h"
#include "bench/support/reset_list_model.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace tovrin {
namespace {

// The benchmarks come in two groups, one over list models and one over properties, and neither
// shares state between runs. runUpdates and runResorts are templates over the model, so the keyed
// and the resetting model receive the same sequence of apply calls, from lists built before timing
// starts. The property benchmarks use refresh as their unit of work, reached through a Binder,
// through the changed signal, or called directly. Models belong to the benchmark functions and
// views to the templates they call, so a view is gone before its model.
struct Item {
    QString id;
    int size = 0;
    friend bool operator==(const Item&, const Item&) = default;
};

constexpr int kItems = 10000;
constexpr int kMoved = 100;

// The index is part of the id, so no two items share a key.
std::vector<Item> baseList() {
    std::vector<Item> items;
    items.reserve(kItems);
    for (int i = 0; i < kItems; ++i) items.push_back({QStringLiteral("/media/clip-%1.mov").arg(i), i});
    return items;
}

// The same list with 100 items taken out and put back elsewhere.
std::vector<Item> movedList(const std::vector<Item>& base, std::mt19937& random) {
    std::vector<Item> items = base;
    for (int n = 0; n < kMoved; ++n) {
        // The list is never empty here, because each erase is followed by an insert, so the modulo
        // has a nonzero divisor.
        const std::size_t from = random() % items.size();
        Item moving = items[from];
        items.erase(items.begin() + static_cast<long>(from));
        // The size is read after the erase, and the added 1 admits the end position: with 9,999
        // items left, offsets run from 0 to 9,999.
        items.insert(items.begin() + static_cast<long>(random() % (items.size() + 1)), std::move(moving));
    }
    return items;
}

// A named function, so that it can be a template argument of the alias below.
QVariant shownID(const Item& item) { return item.id; }
using ResetModel = bench::ResetListModel<Item, shownID>;

// The caller owns the returned object and must put it into a smart pointer. The first lambda
// yields an item's key, the second its data, with an invalid QVariant for roles other than
// DisplayRole.
KeyedListModel<Item>* keyedModel() {
    return new KeyedListModel<Item>([](const Item& i) { return i.id; },
                                    [](const Item& i, int, int role) -> QVariant {
                                        return role == Qt::DisplayRole ? QVariant(i.id) : QVariant();
                                    });
}

template <typename Model>
void runUpdates(benchmark::State& state, Model& model, bool withView) {
    std::unique_ptr<QListView> view;
    if (withView) view = bench::attachedView(model);
    // The fixed seed gives the keyed and the resetting model identical target lists.
    std::mt19937 random(7);
    const auto base = baseList();
    std::vector<std::vector<Item>> lists;
    // Every list starts from base itself, so later lists do not drift further from it than earlier
    // ones.
    for (int i = 0; i < 8; ++i) lists.push_back(movedList(base, random));
    // The first fill happens outside the loop, so that only changes to a filled model are timed.
    model.apply(base);
    std::size_t next = 0;
    for (auto _ : state) {
        // The counter wraps over the eight lists: the ninth pass applies list 0 again, whatever
        // number of iterations the harness picks.
        model.apply(lists[next++ % lists.size()]);
        // Lays the items out inside the timed region. The view would otherwise put this off until
        // events are processed, which the loop does not do, and the cost would be missed.
        if (view) view->doItemsLayout();
    }
    state.counters["items"] = kItems;
    state.counters["moved"] = kMoved;
}

void BM_KeyedMove(benchmark::State& state) {
    std::unique_ptr<KeyedListModel<Item>> model(keyedModel());
    runUpdates(state, *model, false);
}
void BM_ResetMove(benchmark::State& state) {
    ResetModel model;
    runUpdates(state, model, false);
}
void BM_KeyedMoveView(benchmark::State& state) {
    std::unique_ptr<KeyedListModel<Item>> model(keyedModel());
    runUpdates(state, *model, true);
}
void BM_ResetMoveView(benchmark::State& state) {
    ResetModel model;
    runUpdates(state, model, true);
}
BENCHMARK(BM_KeyedMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResetMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyedMoveView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResetMoveView)->Unit(benchmark::kMicrosecond);

template <typename Model>
void runResorts(benchmark::State& state, Model& model) {
    const int n = static_cast<int>(state.range(0));
    QListView view;
    // The view may take one item's size for all of them, which keeps per-item size hints out of
    // the layout cost.
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(400, 600);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    // Delivers the events from showing and resizing before anything is timed.
    QCoreApplication::processEvents();
    std::vector<Item> base;
    base.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) base.push_back({QStringLiteral("/media/clip-%1.mov").arg(i), i});
    std::vector<Item> reversed(base.rbegin(), base.rend());
    model.apply(base);
    bool flip = false;
    for (auto _ : state) {
        // The model holds base on entry, so the first pass must apply reversed. Alternating from
        // there makes each pass a full reversal; applying the order already held would measure no
        // re-sort.
        model.apply(flip ? base : reversed);
        view.doItemsLayout();
        flip = !flip;
    }
    // Supplies n for the complexity fit, which only the keyed benchmark registers.
    state.SetComplexityN(n);
}

void BM_KeyedResortView(benchmark::State& state) {
    std::unique_ptr<KeyedListModel<Item>> model(keyedModel());
    runResorts(state, *model);
}
void BM_ResetResortView(benchmark::State& state) {
    ResetModel model;
    runResorts(state, model);
}
BENCHMARK(BM_KeyedResortView)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_ResetResortView)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

class TenProperties final : public ObservableObject {
public:
    std::vector<std::unique_ptr<Property<int>>> values;
    TenProperties() {
        // Ids start at 1 while the vector starts at 0, so id 3 is values[2]. Holding the
        // properties by pointer keeps their addresses fixed while the vector grows.
        for (int i = 0; i < 10; ++i) values.push_back(std::make_unique<Property<int>>(*this, i + 1, 0));
    }
};

// What a view's refresh does: read its properties and format them.
std::vector<QString> refresh(const TenProperties& state) {
    std::vector<QString> shown;
    shown.reserve(state.values.size());
    for (const auto& value : state.values) shown.push_back(QString::number(value->get()));
    return shown;
}

void BM_ThousandChangesBinder(benchmark::State& state) {
    TenProperties properties;
    Binder binder;
    QObject view;
    std::vector<PropertyId> ids;
    // Must cover the same ids, 1 to 10, that the TenProperties constructor hands out.
    for (int i = 1; i <= 10; ++i) ids.push_back(i);
    std::int64_t refreshes = 0;
    binder.bind(&view, properties, ids, [&] {
        benchmark::DoNotOptimize(refresh(properties));
        ++refreshes;
    });
    int counter = 0;
    for (auto _ : state) {
        // The growing counter means that no assignment repeats the value already held. Each
        // property is set 100 times per pass.
        for (int n = 0; n < 1000; ++n) properties.values[static_cast<std::size_t>(n % 10)]->set(++counter);
        // The loop never returns to the event loop, so pending changes are delivered by hand,
        // within the timed region.
        binder.flush();
    }
    // kAvgIterations divides the total by the iteration count, so one refresh per pass reads as 1.
    state.counters["refreshes/iter"] = benchmark::Counter(static_cast<double>(refreshes), benchmark::Counter::kAvgIterations);
}

void BM_ThousandChangesDirect(benchmark::State& state) {
    TenProperties properties;
    QObject view;
    std::int64_t refreshes = 0;
    // The id is ignored, so a change to one property reads all ten again. Sender and view live on
    // one thread, so the lambda runs inside each set call and its cost falls within the timing.
    QObject::connect(&properties, &ObservableObject::changed, &view, [&](PropertyId) {
        benchmark::DoNotOptimize(refresh(properties));
        ++refreshes;
    });
    int counter = 0;
    for (auto _ : state)
        for (int n = 0; n < 1000; ++n) properties.values[static_cast<std::size_t>(n % 10)]->set(++counter);
    state.counters["refreshes/iter"] = benchmark::Counter(static_cast<double>(refreshes), benchmark::Counter::kAvgIterations);
}

void BM_OneRefresh(benchmark::State& state) {
    TenProperties properties;
    for (auto _ : state) benchmark::DoNotOptimize(refresh(properties));
}
BENCHMARK(BM_ThousandChangesBinder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThousandChangesDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
