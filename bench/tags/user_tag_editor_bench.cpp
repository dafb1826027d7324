// The tag editor's derived lists for a 200-file selection (2,000
// assignments of the tag benchmarks' library) after one change of a field
// they read: BM_DerivedAfterChange sets the typed name (every cached list
// is dropped) and reads the tokens, shared and source tags and range
// groups once; BM_PlainCount counts the same assignments per tag into a
// hash map, the least work a tag count can take. Their ratio is the report.
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"
#include "bench/support/qt_benchmark_main.h"

#include "Tovrin/core/event_loop_wait.h"

#include "TovrinIntelligenceCore/foundation/uuid_hash.h"

#include "tag_library_fixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>
#include <unordered_map>
#include <unordered_set>

using namespace tovrin;

namespace {

constexpr int kSelected = 200;

struct LoadedEditor {
    TaskLauncher launcher{2};
    std::unique_ptr<UserTagController> controller;
    UserTagEditor* editor = nullptr;
};

// Made once, in place: the launcher can be neither copied nor moved.
LoadedEditor& loaded() {
    static const std::unique_ptr<LoadedEditor> instance = [] {
        auto made = std::make_unique<LoadedEditor>();
        auto& lib = bench::libraryOf(kSelected);
        made->controller = std::make_unique<UserTagController>(made->launcher, lib.store);
        made->editor = &made->controller->sheet();
        made->editor->setDurationLoader([](const std::filesystem::path&) { return std::optional<double>(); });
        bool finished = false;
        const auto connection = QObject::connect(made->editor, &UserTagEditor::loadFinished, [&] { finished = true; });
        std::vector<UserTagSelection> selection;
        for (const std::string& path : lib.paths) selection.push_back({path, UserTagExtent::wholeFile()});
        made->editor->select(std::move(selection));
        while (!finished) tovrin::awaitEvents(1);
        QObject::disconnect(connection);
        return made;
    }();
    return *instance;
}

void BM_DerivedAfterChange(benchmark::State& state) {
    UserTagEditor& editor = *loaded().editor;
    if (editor.targets().size() != std::size_t(kSelected)) state.SkipWithError("the selection did not load");
    std::size_t seen = 0;
    bool flip = false;
    for (auto _ : state) {
        editor.setDraft((flip = !flip) ? "a" : "b");
        seen += editor.tokens().size() + editor.sharedTagIDs().size() + editor.sourceTagIDs().size() +
                editor.rangeGroups().size();
        benchmark::DoNotOptimize(seen);
    }
    state.counters["assignments"] = double(editor.state().assignments.size());
}
BENCHMARK(BM_DerivedAfterChange)->Unit(benchmark::kMicrosecond);

void BM_PlainCount(benchmark::State& state) {
    UserTagEditor& editor = *loaded().editor;
    const auto& assignments = editor.state().assignments;
    const std::unordered_set<UserTagTarget> targets(editor.targets().begin(), editor.targets().end());
    for (auto _ : state) {
        std::unordered_map<Uuid, std::int64_t> counts;
        for (const UserTagAssignment& assignment : assignments)
            if (targets.contains(assignment.target)) ++counts[assignment.tagID];
        benchmark::DoNotOptimize(counts.size());
    }
    state.counters["assignments"] = double(assignments.size());
}
BENCHMARK(BM_PlainCount)->Unit(benchmark::kMicrosecond);

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
