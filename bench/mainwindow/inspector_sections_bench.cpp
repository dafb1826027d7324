// The inspector's section contents at scale, each against a baseline
// measured in the same run:
// - the totals and rows of 100,000 selected items, in units of a plain loop
//   summing the same sizes ("ratioToPlainLoop");
// - the pages section of a 5,000-page document made and laid out, in units
//   of making 5,000 push buttons in a column ("ratioToButtons"), with the
//   number of row widgets the section made ("rowWidgets").
#include "Tovrin/appstate/inspector_section_contents.h"
#include "Tovrin/mainwindow/mainwindow.h"
#include "bench/support/qt_benchmark_main.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace tovrin;
using Clock = std::chrono::steady_clock;

// Each benchmark runs its baseline and the measured code one after the other in every pass and
// adds their times to separate totals. The ratio counter divides those totals, so a slow spell of
// the machine tends to touch both sides. The time the library itself reports covers both halves
// together; only the counters tell them apart.
constexpr int kItems = 100'000;
constexpr int kPages = 5000;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Every 50th item is a folder, which gives 2,000 folders and 98,000 files. Items 0 and 50 are
// folders, item 7 is a file given no size here, and item 8 gets 1008 bytes.
std::vector<FileItem> selection() {
    std::vector<FileItem> items;
    items.reserve(kItems);
    for (int index = 0; index < kItems; ++index) {
        const bool folder = index % 50 == 0;
        FileItem item = FileItem::placeholder("/Library/Big/" + std::to_string(index), std::to_string(index), folder,
                                              folder ? MediaKind::folder : MediaKind::video, false, std::nullopt);
        if (index % 7 != 0) item.fileSize = 1000 + index;
        items.push_back(std::move(item));
    }
    return items;
}

void BM_SelectionTotalsAndRowsOfManyItems(benchmark::State& state) {
    const std::vector<FileItem> items = selection();
    // A fixed locale keeps the formatting work the same whatever the machine's settings.
    const QLocale locale(QStringLiteral("en_US"));
    double total = 0, plain = 0;
    std::int64_t steps = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::int64_t sum = 0;
        // Folders are left out even when they carry a size: item 50 has 1050 bytes and adds
        // nothing.
        for (const FileItem& item : items)
            if (!item.isDirectory && item.fileSize) sum += *item.fileSize;
        // Keeps the compiler from dropping the plain loop, whose sum is used nowhere else.
        benchmark::DoNotOptimize(sum);
        plain += seconds(start);

        start = Clock::now();
        // The totals are made once and passed on to the summary. The count of viewable items takes
        // the whole list again, and that is timed too.
        const SelectionSizeTotals totals = selectionTotals(items);
        const InspectorContent content = selectionSummary(kItems, totals.files, totals.folders, viewableCount(items),
                                                          totals, items.front(), locale);
        benchmark::DoNotOptimize(content.rows.size());
        total += seconds(start);
        ++steps;
    }
    state.counters["items"] = kItems;
    state.counters["ratioToPlainLoop"] = plain > 0 ? total / plain : 0;
}
BENCHMARK(BM_SelectionTotalsAndRowsOfManyItems)->Unit(benchmark::kMillisecond);

void BM_PagesSectionOfManyPages(benchmark::State& state) {
    InspectorActionRecorder calls;
    double total = 0, buttons = 0;
    double rowWidgets = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        {
            // The inner block destroys the host and its buttons before the clock is read, so
            // teardown is part of the cost, here and for the page list below.
            QWidget host;
            auto* column = new QVBoxLayout(&host);
            for (int page = 0; page < kPages; ++page) column->addWidget(new QPushButton(QString::number(page + 1)));
            host.resize(320, 400);
            // The host is never shown, so the layout is run explicitly instead of waiting for an
            // event.
            column->activate();
        }
        buttons += seconds(start);

        start = Clock::now();
        {
            QWidget host;
            auto* column = new QVBoxLayout(&host);
            // The layout hands the list to the host, which deletes it at the end of the block. The
            // recorder is declared outside the loop and outlives each list.
            auto* list = new InspectorPageList(kPages, calls);
            column->addWidget(list);
            host.resize(320, 400);
            column->activate();
            // Counted while the host is still alive, nested buttons included. Each pass overwrites
            // the figure, so the counter shows the last one.
            rowWidgets = static_cast<double>(list->findChildren<QPushButton*>().size());
        }
        total += seconds(start);
    }
    state.counters["pages"] = kPages;
    state.counters["rowWidgets"] = rowWidgets;
    state.counters["ratioToButtons"] = buttons > 0 ? total / buttons : 0;
}
BENCHMARK(BM_PagesSectionOfManyPages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
