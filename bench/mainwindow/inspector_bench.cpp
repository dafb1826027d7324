// The inspector under playback and under rapid selection, each against a
// baseline measured in the same run:
// - one playhead change with a file of 1,000 Moment ranges shown (the
//   ranges under it filtered and compared, nothing redrawn when the set is
//   unchanged), in units of a plain loop testing the same 1,000 intervals
//   ("ratioToPlainLoop");
// - one selection step across 1,000 files with the inspector shown (its
//   keyed loads restarted and cancelled), in units of the same step with no
//   inspector ("ratioToNoInspector").
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "tests/support/inspector_scene.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/inspector_sections.h"
#include "Tovrin/mainwindow/mainwindow.h"
#include "Tovrin/mediaviewers/audio_viewer_state.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"
#include "bench/support/qt_benchmark_main.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <set>

namespace {

using namespace tovrin;
using Clock = std::chrono::steady_clock;

constexpr int kRanges = 1000;
constexpr int kFiles = 1000;

std::vector<MomentInterval> ranges() {
    std::vector<MomentInterval> all;
    for (int index = 0; index < kRanges; ++index) all.emplace_back(index * 3.0, index * 3.0 + (index % 7 == 0 ? 0 : 2.5));
    return all;
}

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_PlayheadChangeWithThousandRanges(benchmark::State& state) {
    test::InspectorScene scene;
    AppState& app = *scene.state;
    const auto file = scene.file("Room tone.wav");
    scene.select({"Room tone.wav"});
    app.browserPresentation().setViewerMode(ViewerMode::audio);
    InspectorTagsSection section(app);
    section.show();
    UserTagEditor& editor = app.userTags().inspector();
    test::settle([&] { return !editor.selection().empty() && !editor.isLoading(); });
    const std::vector<MomentInterval> all = ranges();
    const UserTagArchive archive = test::momentArchive(file, all);
    editor.adoptState(archive);
    QCoreApplication::processEvents();
    AudioViewerState& audio = *app.viewers().audioViewerState();
    audio.load(QUrl::fromLocalFile(QString::fromStdString(file.string())), kRanges * 3.0);

    // The plain loop: the same intervals tested and kept, per step.
    const std::set<MomentInterval> intervals(all.begin(), all.end());
    double plain = 0;
    std::size_t kept = 0;
    constexpr int kPlainSteps = 2000;
    const auto plainStart = Clock::now();
    for (int step = 0; step < kPlainSteps; ++step) {
        const InspectorPlaybackPosition position{file, step * 0.01, kRanges * 3.0};
        std::set<MomentInterval> active;
        for (const MomentInterval& range : intervals)
            if (rangeContainsPosition(range, position)) active.insert(range);
        kept += active.size();
    }
    plain = seconds(plainStart) / kPlainSteps;
    benchmark::DoNotOptimize(kept);

    double total = 0;
    std::int64_t steps = 0;
    double time = 0;
    for (auto _ : state) {
        time += 0.01;
        if (time > kRanges * 3.0) time = 0;
        const auto start = Clock::now();
        audio.seek(time);
        total += seconds(start);
        ++steps;
    }
    state.counters["ranges"] = kRanges;
    state.counters["writesPerStep"] = steps > 0 ? double(section.activeRangeWrites()) / steps : 0;
    state.counters["ratioToPlainLoop"] = steps > 0 && plain > 0 ? (total / steps) / plain : 0;
}
BENCHMARK(BM_PlayheadChangeWithThousandRanges)->Unit(benchmark::kMicrosecond);

double selectionSweep(test::InspectorScene& scene, int rounds) {
    const auto start = Clock::now();
    for (int round = 0; round < rounds; ++round)
        for (int index = 0; index < kFiles; ++index) {
            scene.select({test::InspectorScene::clipName(index)});
            QCoreApplication::processEvents();
        }
    return seconds(start) / (double(rounds) * kFiles);
}

void BM_RapidSelectionWithInspector(benchmark::State& state) {
    test::InspectorScene scene(kFiles);
    const double baseline = selectionSweep(scene, 1);
    InspectorView inspector(*scene.state);
    inspector.resize(320, 800);
    inspector.show();
    QCoreApplication::processEvents();
    double total = 0;
    std::int64_t sweeps = 0;
    for (auto _ : state) {
        total += selectionSweep(scene, 1);
        ++sweeps;
    }
    state.counters["files"] = kFiles;
    state.counters["ratioToNoInspector"] = sweeps > 0 && baseline > 0 ? (total / sweeps) / baseline : 0;
}
BENCHMARK(BM_RapidSelectionWithInspector)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
