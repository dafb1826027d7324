// One command on a 500-entry merge review (400 Moments of 50 videos with
// 100 images over their sound), then every row's texts and enabled states
// and the selection commands, as the sheet redraws after each change: the
// review model, which schedules once per revision, against the same texts
// with a schedule computed for each row, in one run (the ratio of the two
// rates is the saving).
#include "Tovrin/composition/composition_commands.h"
#include "Tovrin/mergereview/merge_review_model.h"
#include "bench/support/qt_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <string>
#include <vector>

using namespace tovrin;

namespace {

using Composition = MediaComposition;

PendingMergeReview review() {
    std::vector<Composition::Input> inputs;
    for (int i = 0; i < 400; ++i) {
        const double start = (i / 50) * 20.0;
        inputs.push_back(Composition::Input::timed({"/media/clip " + std::to_string(i % 50) + ".mp4", {start, start + 8}}));
    }
    for (int i = 0; i < 100; ++i) inputs.push_back(Composition::Input::still("/media/still " + std::to_string(i) + ".jpg"));
    PendingMergeReview made(inputs, ClipExportOptions{}, std::nullopt, false, classifySupercutIntent(inputs));
    for (auto& source : made.composition.sources)
        source.capabilities = MergeSourceSummary{true, source.kind != MediaKind::image, {1920, 1080}};
    return made;
}

MergeReviewModel::Services services() {
    MergeReviewModel::Services made;
    made.formatLabel = [](const std::string&) { return std::string("MP4"); };
    return made;
}

// Moves the first entry down and back, so every iteration changes the composition.
Composition::Command nextMove(const MergeReviewModel& model, int iteration) {
    return {Composition::Command::Move{model.editor().composition.occurrences.front().id, iteration % 2 ? -1 : +1}};
}

void BM_RowsPerRevision(benchmark::State& state) {
    MergeReviewModel model(review(), services(), {});
    model.setSelection({model.editor().composition.occurrences[3].id});
    int iteration = 0;
    std::size_t texts = 0;
    for (auto _ : state) {
        model.perform(nextMove(model, iteration++));
        for (const auto& section : model.listSections()) {
            int index = 0;
            for (const auto& row : section.rows) texts += model.rowPresentation(row, index++).treatment.size();
        }
        texts += model.selectionCommands().size() + model.pickers().size();
        if (const auto tail = model.tailNotice()) texts += tail->text.size();
    }
    benchmark::DoNotOptimize(texts);
    state.counters["revisions_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RowsPerRevision)->Unit(benchmark::kMillisecond);

// The baseline: each row's treatment line and image duration from a
// schedule of its own, as a row that caches nothing draws itself.
void BM_RowsWithAScheduleEach(benchmark::State& state) {
    MergeReviewModel model(review(), services(), {});
    int iteration = 0;
    std::size_t texts = 0;
    for (auto _ : state) {
        model.perform(nextMove(model, iteration++));
        const Composition& c = model.editor().composition;
        for (const auto& section : model.listSections())
            for (const auto& row : section.rows) {
                const auto schedule = c.schedule();
                if (const auto* planned = std::get_if<Composition::Schedule>(&schedule)) {
                    texts += static_cast<std::size_t>(Composition::MediaPolicy::treatment(MediaKind::video, planned->mediaPolicy));
                    if (row.kind == MergeReviewModel::ListRow::Kind::image)
                        for (const auto& placement : planned->imagePlacements)
                            if (placement.occurrenceID == row.id) texts += static_cast<std::size_t>(placement.duration);
                }
            }
    }
    benchmark::DoNotOptimize(texts);
    state.counters["revisions_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RowsWithAScheduleEach)->Unit(benchmark::kMillisecond);

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
