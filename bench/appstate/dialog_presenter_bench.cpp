// The trash sheet's content for a batch of 10,000 files against a plain loop
// summing the same sizes ("ratio_sum" = the sheet's time over the loop's, in
// one run): the kind summary, the total size, the rows with their size texts
// and the list's keyed model filled from them.
//
//   build/bin/tovrin_dialog_presenter_bench
#include "Tovrin/appstate/dialog_presenter.h"
#include "Tovrin/observation/keyed_item_model.h"

#include "bench/support/qt_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kItems = 10'000;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<PendingTrashRequest> batch() {
    constexpr MediaKind kinds[] = {MediaKind::image, MediaKind::video, MediaKind::audio, MediaKind::document};
    std::vector<PendingTrashRequest> items;
    items.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        PendingTrashRequest item;
        item.displayName = "clip " + std::to_string(i) + ".mov";
        item.url = "/media/" + item.displayName;
        item.itemID = item.url;
        item.fileSize = 1000 + 37 * static_cast<std::int64_t>(i);
        item.mediaKind = kinds[i % 4];
        items.push_back(std::move(item));
    }
    return items;
}

void BM_TrashSheetOf10000AgainstSummingTheSizes(benchmark::State& bench) {
    const std::vector<PendingTrashRequest> items = batch();
    const QLocale locale = QLocale::c();
    for (auto _ : bench) {
        const auto start = Clock::now();
        const std::string subtitle = DialogPresenter::trashSubtitle(items, locale);
        KeyedListModel<DialogListRow> model([](const DialogListRow& row) { return QString::fromStdString(row.key); },
                                            [](const DialogListRow&, int, int) { return QVariant(); });
        model.apply(DialogPresenter::trashRows(items, locale));
        const double sheetMs = msSince(start);
        benchmark::DoNotOptimize(subtitle.data());
        if (model.rowCount() != kItems) bench.SkipWithError("the model lost rows");

        const auto loopStart = Clock::now();
        std::int64_t total = 0;
        for (const PendingTrashRequest& item : items) total += item.fileSize.value_or(0);
        benchmark::DoNotOptimize(total);
        const double loopMs = std::max(msSince(loopStart), 1e-6);

        bench.SetIterationTime(sheetMs / 1000);
        bench.counters["sheet_ms"] = sheetMs;
        bench.counters["sum_ms"] = loopMs;
        bench.counters["ratio_sum"] = sheetMs / loopMs;
    }
}
BENCHMARK(BM_TrashSheetOf10000AgainstSummingTheSizes)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_BENCHMARK_MAIN()
