// Search as you type into the match table, through the application state:
// a key pressed in the toolbar field ("browser.search") writes the text into
// the state, whose setter restarts the transcript search (the controller's
// 0.1 s debounce made immediate through its Timing); the exact results come
// off the GUI thread, the results view presents them as keyed row inserts
// and the table paints its first match row. Over the generated corpus of the
// transcript search benchmark (one folder of 100k segments; 1M with
// TOVRIN_BENCH_LARGE=1) for a common word, a rare word and one letter.
//
// "ratio": key to first match row painted over the same search's
// TranscriptSearchController::lastMeasurement()->exactReadyMilliseconds (what
// the field, state, model and first paint add), median of the samples; the
// table is empty before the key (the field holds the rest of the word).
// The "all" cases type the same keys in the All scope: the state runs the
// unified search (transcripts, tags, files) and the unified results view
// shows the groups; the time is to its first Transcripts match row painted,
// over the exact-ready time of the transcript search serving that group.
// BM_TypeTenLetters types a ten-letter query (two words) one key every 60 ms: the longest
// GUI-thread stall (a 1 ms timer's largest gap beyond its interval) until the
// last search's rows are painted, the publications and model resets (0).
//
//   TOVRIN_BENCH_LARGE=1 tovrin_match_table_typing_bench
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/search/search_controller_calls.h"
#include "Tovrin/searchresults/match_list_model.h"
#include "Tovrin/searchresults/match_result_views.h"
#include "Tovrin/searchresults/native_search_field.h"
#include "Tovrin/searchresults/search_result_panes.h"
#include "Tovrin/searchresults/unified_results_view.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include "bench/support/generated_transcript_corpus.h"
#include "bench/support/qt_benchmark_main.h"
#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

using namespace tovrin;
using Clock = std::chrono::steady_clock;

const std::string kFolder = bench::generatedFolderName(0);

std::vector<std::int64_t> sizes() {
    // The rare word has no match in fewer segments.
    std::vector<std::int64_t> out{100'000};
    if (std::getenv("TOVRIN_BENCH_LARGE")) out.push_back(1'000'000);
    return out;
}

struct QueryCase {
    const char* name;
    std::string query;
};
std::vector<QueryCase> queryCases() {
    return {{"common", bench::generatedWord(0)},
            {"rare", bench::generatedWord(bench::kGeneratedVocabulary - 7)},
            {"one-letter", "k"}};
}

// The state's searches go to its own controllers, in the corpus's folder
// (its files are not on this disk, so the state's folder cannot be it).
class CorpusFolderCalls final : public SearchControllerCalls {
public:
    explicit CorpusFolderCalls(AppState& state) : m_state(state) {}
    void searchTranscripts(SearchController controller, const std::string& text, const std::string&,
                           bool refresh) override {
        auto& search = controller == SearchController::tagSearch ? m_state.tagSearch() : m_state.transcriptSearch();
        search.search(text, kFolder, refresh);
    }
    void searchVisualText(const std::string&, const std::filesystem::path&, const std::set<VisualEmbeddingCandidateKind>&,
                          bool, bool) override {}
    void searchVisualReference(const std::filesystem::path&, MediaKind, std::optional<double>, std::optional<std::string>,
                               const std::filesystem::path&, const std::set<VisualEmbeddingCandidateKind>&, bool,
                               bool) override {}
    void clear(SearchController controller) override {
        if (controller == SearchController::transcriptSearch) m_state.transcriptSearch().clear();
        if (controller == SearchController::tagSearch) m_state.tagSearch().clear();
    }
    void handleCorpusChange(const TranscriptCorpusChange&) override {}
    void refreshTagDependentWatches() override {}

private:
    AppState& m_state;
};

// Whether rows holds a transcript match row: the match table's any row, the
// unified list's a Transcripts match (not a header, not another group's).
bool showsTranscriptRow(const MatchListModel& rows, SearchScope scope) {
    if (scope == SearchScope::transcripts) return rows.rowCount() > 0;
    for (int i = 0; i < rows.rowCount(); ++i) {
        const MatchListRow& row = rows.rowAt(i);
        if (!row.isSection() && !row.isGroupHeader() && row.match.type == SearchMatchType::transcripts) return true;
    }
    return false;
}

std::string scopeName(SearchScope scope) { return scope == SearchScope::all ? "all" : "transcripts"; }

// The first paint of the table's viewport with a transcript match row, once
// armed; the time is taken when the paint has returned.
class FirstRowPaint final : public QObject {
public:
    FirstRowPaint(const MatchListModel& rows, SearchScope scope) : m_rows(rows), m_scope(scope) {}
    void arm() {
        armed = true;
        at.reset();
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (armed && event->type() == QEvent::Paint && showsTranscriptRow(m_rows, m_scope)) {
            armed = false;
            QMetaObject::invokeMethod(this, [this] { at = Clock::now(); }, Qt::QueuedConnection);
        }
        return false;
    }
    bool armed = false;
    std::optional<Clock::time_point> at;

private:
    const MatchListModel& m_rows;
    SearchScope m_scope;
};

void waitForEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); }

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The window of the application's search: the toolbar field over the results,
// in the transcripts scope (the match table) or All (the unified list).
struct Typing {
    explicit Typing(std::int64_t segments, SearchScope searchScope = SearchScope::transcripts)
        : scope(searchScope),
          corpus(bench::generatedTranscriptCorpus(segments, 1)),
          services(folder / "support", folder / "config",
                   {.transcriptsFile = corpus.folder / "transcripts.sqlite", .withVisualSearch = false, .takesLease = false}) {
        state = services.makeState();
        state->search().setSearchControllerCalls(std::make_shared<CorpusFolderCalls>(*state));
        TranscriptSearchController::Timing immediate;
        immediate.after = [](std::chrono::milliseconds, QObject*, std::function<void()> fire) { fire(); };
        state->transcriptSearch().setTiming(immediate);
        state->search().setSearchScope(scope);
        state->browserPresentation().setBrowserMode(BrowserMode::table);

        auto* column = new QVBoxLayout(&window);
        field = new NativeSearchField;
        setAutomationIdentifier(field, QString::fromUtf8(InteractionID::Browser::search));
        QObject::connect(field, &QLineEdit::textEdited, field,
                         [this](const QString& text) { state->search().setSearchText(text.toStdString()); });
        results = new TranscriptSearchResultsView(*state);
        column->addWidget(field);
        column->addWidget(results, 1);
        window.resize(900, 700);
        test::showActive(&window);
        field->setFocus();
        paint = std::make_unique<FirstRowPaint>(rows(), scope);
        table()->viewport()->installEventFilter(paint.get());
        QObject::connect(&state->transcriptSearch(), &TranscriptSearchController::published, &window,
                         [this](TranscriptSearchController::Publication, std::int64_t) {
                             ++publications;
                             // Rows painted from here on are the new search's.
                             if (awaitingPublication) paint->arm();
                             awaitingPublication = false;
                         });
        QObject::connect(rows().model(), &QAbstractItemModel::modelReset, &window, [this] { ++resets; });
    }

    // The rows and the table the scope's results show.
    MatchListModel& rows() const {
        return scope == SearchScope::all ? results->unifiedResults()->rows() : results->matchRows();
    }
    MatchTableView* table() const {
        return scope == SearchScope::all ? results->unifiedResults()->table() : results->matchTable();
    }
    bool showsRow() const { return showsTranscriptRow(rows(), scope); }

    bool settled() const {
        const TranscriptSearchController& search = state->transcriptSearch();
        const TranscriptSearchController& tags = state->tagSearch();
        // Not the Files group's loading flag: nothing in this window loads that group.
        return !search.isSearching() && !search.isFindingRelated() && !search.isCountingMatches() &&
               !tags.isSearching();
    }
    void settle() {
        QElapsedTimer bound;
        bound.start();
        while (!settled() && bound.elapsed() < 600'000) waitForEvents();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // The field and the state hold text, as after typing it.
    void showText(const std::string& text) {
        field->setSearchText(QString::fromStdString(text));
        state->search().setSearchText(text);
        settle();
    }
    // One key typed at the end of the field.
    void type(QChar key) { QTest::keyClick(field, key.toLatin1()); }

    SearchScope scope;
    test::TempFolder folder;
    bench::GeneratedTranscriptCorpus& corpus;
    test::AppStateServices services;
    std::unique_ptr<AppState> state;
    QWidget window;
    NativeSearchField* field = nullptr;
    TranscriptSearchResultsView* results = nullptr;
    std::unique_ptr<FirstRowPaint> paint;
    int publications = 0;
    int resets = 0;
    bool awaitingPublication = false;
};

void BM_KeyToFirstMatchRow(benchmark::State& benchState) {
    test::useFixedFontAndLocale();
    const std::int64_t segments = benchState.range(0);
    const QueryCase c = queryCases()[std::size_t(benchState.range(1))];
    const SearchScope scope = benchState.range(2) ? SearchScope::all : SearchScope::transcripts;
    Typing typing(segments, scope);
    const int samples = segments >= 1'000'000 ? 3 : 7;
    std::vector<double> keyMs, exactMs, ratios;
    std::int64_t rows = 0;
    for (auto _ : benchState) {
        for (int sample = 0; sample < samples; ++sample) {
            // The table empty, the field holding all but the last letter:
            // the key's search is the first to show rows.
            typing.showText("");
            typing.field->setSearchText(QString::fromStdString(c.query.substr(0, c.query.size() - 1)));
            typing.paint->at.reset();
            typing.awaitingPublication = true;
            const auto start = Clock::now();
            typing.type(QChar(c.query.back()));
            QElapsedTimer bound;
            bound.start();
            while (!typing.paint->at && bound.elapsed() < 600'000) {
                waitForEvents();
                // Settled without a row: nothing will be painted.
                if (!typing.awaitingPublication && typing.settled() && !typing.showsRow()) break;
            }
            if (!typing.paint->at || !typing.state->transcriptSearch().lastMeasurement()) {
                benchState.SkipWithError("no match row was painted");
                return;
            }
            keyMs.push_back(msBetween(start, *typing.paint->at));
            exactMs.push_back(typing.state->transcriptSearch().lastMeasurement()->exactReadyMilliseconds);
            ratios.push_back(keyMs.back() / std::max(1e-6, exactMs.back()));
            rows = typing.rows().rowCount();
            typing.settle();
        }
        benchState.SetIterationTime(median(keyMs) / 1000);
    }
    benchState.SetLabel(std::string(c.name) + " " + scopeName(scope));
    benchState.counters["key_to_row_ms"] = median(keyMs);
    benchState.counters["exactReady_ms"] = median(exactMs);
    benchState.counters["ratio"] = median(ratios);
    benchState.counters["rows"] = double(rows);
    benchState.counters["resets"] = typing.resets;
}

void keyArguments(benchmark::internal::Benchmark* b) {
    for (auto size : sizes())
        for (int scope = 0; scope < 2; ++scope)
            for (int c = 0; c < 3; ++c) b->Args({size, c, scope});
    b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_KeyToFirstMatchRow)->Apply(keyArguments);

void BM_TypeTenLetters(benchmark::State& benchState) {
    test::useFixedFontAndLocale();
    Typing typing(benchState.range(0));
    // Ten letters of the commonest words, a space between words.
    std::string query;
    int letters = 0;
    for (int rank = 0; letters < 10; ++rank) {
        if (!query.empty()) query += ' ';
        for (const char letter : bench::generatedWord(rank)) {
            if (letters == 10) break;
            query += letter;
            ++letters;
        }
    }
    double longestStall = 0;
    int publications = 0;
    for (auto _ : benchState) {
        typing.showText("");
        const int publishedBefore = typing.publications;
        const int resetsBefore = typing.resets;
        auto last = Clock::now();
        double stall = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            stall = std::max(stall, msBetween(last, now) - 1);
            last = now;
        });
        tick.start();
        const auto start = Clock::now();
        typing.paint->at.reset();
        for (std::size_t i = 0; i < query.size(); ++i) {
            if (i + 1 == query.size()) typing.awaitingPublication = true;
            typing.type(QChar(query[i]));
            QElapsedTimer between;
            between.start();
            while (between.elapsed() < 60) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QElapsedTimer bound;
        bound.start();
        while ((!typing.paint->at || !typing.settled()) && bound.elapsed() < 600'000) {
            waitForEvents();
            if (!typing.awaitingPublication && typing.settled() && typing.results->matchRows().rowCount() == 0) break;
        }
        tick.stop();
        benchState.SetIterationTime(msBetween(start, Clock::now()) / 1000);
        longestStall = stall;
        publications = typing.publications - publishedBefore;
        benchState.counters["resets"] = typing.resets - resetsBefore;
    }
    benchState.SetLabel(query);
    benchState.counters["longest_stall_ms"] = longestStall;
    benchState.counters["publications"] = publications;
    benchState.counters["rows"] = typing.results->matchRows().rowCount();
}
BENCHMARK(BM_TypeTenLetters)->ArgsProduct({sizes()})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
