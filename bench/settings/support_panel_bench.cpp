// The Support panel over a full journal (1,000 issues across the ten product
// areas): making and showing the panel until its history has loaded, then
// switching the area filter to one area and back to "All Areas", against
// building one issue row in the same run. The panel makes its rows 50 at a
// time, so the ratio of the two rates stays near the rows it shows, not the
// events the journal holds.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/settings/settings_ui/support_issue_row.h"
#include "Tovrin/settings/settings_ui/support_settings_panel.h"
#include "bench/support/generated_transcript_corpus.h"
#include "bench/support/qt_benchmark_main.h"
#include "tests/support/app_state_services.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
constexpr int kEvents = 1000;

struct Journal {
    fs::path root = bench::makeBenchTempFolder();
    std::unique_ptr<test::AppStateServices> services;
    std::unique_ptr<AppState> state;
    SystemTime now = std::chrono::system_clock::now();
    ~Journal() {
        state.reset();
        services.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Journal& fullJournal() {
    static std::unique_ptr<Journal> made;
    if (made) return *made;
    made = std::make_unique<Journal>();
    made->services = std::make_unique<test::AppStateServices>(
        made->root / "support", made->root / "config",
        test::AppStateServices::Options{.withVisualSearch = false, .takesLease = false});
    auto& diagnostic = *made->services->inputs.diagnosticJournal;
    // One code of each product area, so an area filter keeps a tenth.
    constexpr std::array codes = {TovrinErrorCode::operationFailed,    TovrinErrorCode::folderLoadFailed,
                                  TovrinErrorCode::playbackFailed,     TovrinErrorCode::noAudioTrack,
                                  TovrinErrorCode::indexOpenFailed,    TovrinErrorCode::searchFailed,
                                  TovrinErrorCode::watchValidationFailed, TovrinErrorCode::destinationUnavailable,
                                  TovrinErrorCode::historyLoadFailed,  TovrinErrorCode::journalLoadFailed};
    for (int i = 0; i < kEvents; ++i) {
        const TovrinFailure failure(codes[i % codes.size()], TovrinOperationID::fileRename,
                                    {"Title", "Message", std::nullopt}, {},
                                    {.severity = TovrinFailureSeverity::warning});
        diagnostic.record(failure, made->now - std::chrono::seconds(kEvents - i));
    }
    made->state = made->services->makeState();
    return *made;
}

SupportSettingsPanel::Environment environment(const Journal& j) {
    SupportSettingsPanel::Environment environment;
    environment.crashReportsFolder = [root = j.root] { return root / "CrashReports"; };
    environment.clock = [now = j.now] { return now; };
    environment.system = SupportSystemSummary{"1.2", "45", "12.0.0", "x86_64", std::nullopt};
    environment.operatingSystemName = "Debian GNU/Linux 12 (bookworm)";
    return environment;
}

void choose(QComboBox* picker, int index) {
    picker->setCurrentIndex(index);
    emit picker->activated(index);
    QCoreApplication::sendPostedEvents();
}

void BM_ShowPanelThenSwitchArea(benchmark::State& state) {
    Journal& j = fullJournal();
    std::size_t shown = 0;
    for (auto _ : state) {
        SupportSettingsPanel panel(*j.state, environment(j));
        panel.resize(720, 900);
        panel.show();
        while (panel.model().isLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (panel.model().events().size() != kEvents) state.SkipWithError("the journal did not load whole");
        shown += panel.rows().size();
        choose(panel.areaPicker(), 2);
        shown += panel.rows().size();
        choose(panel.areaPicker(), 0);
        shown += panel.rows().size();
    }
    benchmark::DoNotOptimize(shown);
}

// The filter alone, on a panel already showing the loaded history.
void BM_SwitchArea(benchmark::State& state) {
    Journal& j = fullJournal();
    SupportSettingsPanel panel(*j.state, environment(j));
    panel.resize(720, 900);
    panel.show();
    while (panel.model().isLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::size_t shown = 0;
    for (auto _ : state) {
        choose(panel.areaPicker(), 2);
        shown += panel.rows().size();
        choose(panel.areaPicker(), 0);
        shown += panel.rows().size();
    }
    benchmark::DoNotOptimize(shown);
}

void BM_OneRow(benchmark::State& state) {
    Journal& j = fullJournal();
    SupportSettingsPanel panel(*j.state, environment(j));
    panel.show();
    while (panel.model().isLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const DiagnosticEvent event = panel.model().events().front();
    int made = 0;
    for (auto _ : state) {
        SupportIssueRow row(event, j.now, [] {});
        made += row.copyButton() != nullptr;
    }
    benchmark::DoNotOptimize(made);
}

BENCHMARK(BM_ShowPanelThenSwitchArea)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchArea)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneRow)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
