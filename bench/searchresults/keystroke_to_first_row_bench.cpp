// A key in the toolbar's search field to the first result row painted, in
// the real application under Xvfb, beside the transcript search controller's
// own exact time for the same query in the same run.
//
// The fixture (made once, kept in TOVRIN_BENCH_FIXTURE when that names a
// folder, else in a temporary folder removed at exit): a folder of 5,000
// small videos ("talk0000.mov" ...), each with a transcript of 200 generated
// segments in the support folder's index (1M segments, with the kept lists
// built as the migration builds them) and its sidecar beside it, the dates
// in the index those of the files. The application starts on the folder
// with TOVRIN_TRACE, one query is typed to let its launch work settle, then
// the benchmark types each query into the search field
// (one key every 40 ms, below the controller's 0.1 s wait, so only the last
// key searches), then reads from the trace:
//   total       the "SearchKeystrokeToFirstRow" interval of the query (the
//               last key to the first row of its results painted);
//   wait        the last key to the controller's "TranscriptSearch" begin:
//               the 0.1 s debounce and whatever runs before and after it;
//   exact       that begin to "TranscriptExactReady": the controller's exact
//               step, the first page's own time;
//   controller  wait + exact: the controller's own time from the same key to
//               its exact results (it answers a query 0.1 s after the last key);
//   shown       "TranscriptExactReady" to the row painted: the window's part.
// Per word class (rare, mid-frequency, common, two words), p50 and p95 over
// every sample of each figure (controller's per sample, not the sum of two
// percentiles), and the ratios, p50 to p50 and p95 to p95, of total to the
// controller ("controller_ratio_p50", "_p95": the window is within 1.5x of
// the controller when both are), of total to exact ("ratio_p50", "_p95") and
// of total past the fixed 0.1 s wait to exact ("past_wait_ratio_p50",
// "_p95"). The checks, printed per class and as counters (1 or 0):
// "within_1_5x" (both controller ratios at most 1.5) and "exact_under_100ms"
// (every sample's exact step under 100 ms; "exact_max_ms" is the slowest).
//
//   tovrin_keystroke_to_first_row_bench                  # starts its own X server (xvfb-run)
//   TOVRIN_BENCH_FIXTURE=/tmp/kf tovrin_keystroke_to_first_row_bench --benchmark_filter=rare
//   TOVRIN_APP=/path/to/tovrin ...                        # else the tovrin beside this executable
#include "Tovrin/transcriptsearch/search_typing_trace.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "Tovrin/transcripts/detail/store_values.h"
#include "Tovrin/transcripts/transcripts.h"
#include "bench/support/generated_sentences.h"
#include "bench/support/generated_transcript_corpus.h"
#include "bench/support/scale_transcript_rows.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tovrin {
namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 5'000;
constexpr int kSegmentsPerFile = 200;
constexpr int kSamples = 5;
constexpr double kDebounceMs = double(TranscriptSearchController::kDebounce.count());

std::uint64_t monotonicUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint64_t(now.tv_sec) * 1'000'000 + std::uint64_t(now.tv_nsec) / 1'000;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int run(const std::string& command) { return std::system(command.c_str()); }

// ---- The fixture

struct Fixture {
    fs::path root;
    bool temporary = false;
    fs::path media() const { return root / "Media"; }
    fs::path home() const { return root / "home"; }
    fs::path data() const { return root / "data"; }
    fs::path config() const { return root / "config"; }
    ~Fixture() {
        std::error_code ignored;
        if (temporary) fs::remove_all(root, ignored);
    }
};

std::string talkName(std::int64_t file) {
    char name[32];
    std::snprintf(name, sizeof name, "talk%04lld.mov", (long long)file);
    return name;
}

void makeFixture(Fixture& fixture) {
    if (fs::exists(fixture.root / "ready")) return;
    const auto start = std::chrono::steady_clock::now();
    fs::remove_all(fixture.media());
    fs::remove_all(fixture.data());
    fs::remove_all(fixture.config());
    fs::create_directories(fixture.media());
    fs::create_directories(fixture.home());
    fs::create_directories(fixture.data() / "Tovrin");
    fs::create_directories(fixture.config() / "Tovrin");
    // Getting Started was seen at an earlier start: nothing stands in front of the window.
    std::ofstream(fixture.config() / "Tovrin" / "com.tovrin.mac.conf")
        << "[General]\npreferences.help.getting-started.presented.v1=true\n";
    // One small video as long as its transcript (200 segments of 3 s), copied for every file.
    const fs::path video = fixture.root / "talk.mov";
    if (run("ffmpeg -loglevel error -y -f lavfi -i color=c=gray:size=64x36:rate=1 -t 600 -c:v libx264 -g 60 "
            "-pix_fmt yuv420p " + quoted(video.string())) != 0)
        throw std::runtime_error("ffmpeg could not make the video");
    for (int file = 0; file < kFiles; ++file) fs::copy_file(video, fixture.media() / talkName(file));
    fs::remove(video);
    const std::string folder = fs::canonical(fixture.media()).string();
    TranscriptStore store(fixture.data() / "Tovrin" / TranscriptStore::kDatabaseFileName);
    const auto times = bench::writeScaleTranscriptRows(store, kFiles, kSegmentsPerFile, [&](std::int64_t file) {
        return bench::ScaleTranscriptFile{folder + "/" + talkName(file), folder};
    });
    // Each transcript's sidecar beside its video, and the dates the index keeps of both, as
    // indexing leaves them: the application keeps the rows of a folder it lists only so.
    const auto sidecarsStart = std::chrono::steady_clock::now();
    store.writer()->write([&](Connection& c) {
        c.transaction([&] {
            Statement segments = c.prepare(
                "SELECT segment_index, start_seconds, end_seconds, text FROM segments WHERE file_path = ? ORDER BY segment_index");
            Statement dates = c.prepare("UPDATE transcripts SET media_mtime = ?, sidecar_mtime = ? WHERE file_path = ?");
            for (int file = 0; file < kFiles; ++file) {
                const fs::path media = fs::path(folder) / talkName(file);
                TranscriptDocument document;
                document.engine = "bench";
                document.languageCode = "en-US";
                document.durationSeconds = kSegmentsPerFile * 3.0;
                segments.reset();
                segments.bind(1, media.string());
                while (segments.step())
                    document.segments.push_back({segments.columnInt64(0), segments.columnDouble(1),
                                                 segments.columnDouble(2) - segments.columnDouble(1), std::nullopt,
                                                 segments.columnText(3)});
                if (!TranscriptSidecar::write(document, media)) throw std::runtime_error("a sidecar was not written");
                const auto sidecarDate = TranscriptSidecar::modificationDate(media);
                const auto mediaDate = fs::last_write_time(media);
                const auto mediaSeconds = std::chrono::duration<double>(
                    std::chrono::file_clock::to_sys(mediaDate).time_since_epoch()).count();
                dates.reset();
                dates.bind(1, mediaSeconds).bind(2, detail::unixSeconds(*sidecarDate)).bind(3, media.string());
                dates.step();
            }
        });
    });
    std::fprintf(stderr, "sidecars written in %.1f s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - sidecarsStart).count());
    std::ofstream(fixture.root / "ready") << "ok\n";
    std::fprintf(stderr, "fixture of %d files x %d segments made in %.1f s (index %.1f s, kept lists %.1f s)\n", kFiles,
                 kSegmentsPerFile, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                 times.rowsSeconds, times.listsSeconds);
}

Fixture& fixture() {
    static Fixture made = [] {
        Fixture f;
        if (const char* kept = std::getenv("TOVRIN_BENCH_FIXTURE"); kept && *kept) {
            f.root = kept;
            fs::create_directories(f.root);
        } else {
            f.root = bench::makeBenchTempFolder();
            f.temporary = true;
        }
        return f;
    }();
    static const bool ready = (makeFixture(made), true);
    (void)ready;
    return made;
}

// ---- The trace the application writes

struct Event {
    char phase = 0;
    std::string name;
    std::uint64_t id = 0;
    std::uint64_t ts = 0;
    std::string message;
};

std::vector<Event> readTrace(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<Event> events;
    const auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (!json.is_array()) return events;
    for (const auto& e : json) {
        Event event;
        event.phase = e.value("ph", std::string(" "))[0];
        event.name = e.value("name", std::string());
        event.id = e.value("id", std::uint64_t(0));
        event.ts = e.value("ts", std::uint64_t(0));
        if (e.contains("args") && e["args"].is_object()) event.message = e["args"].value("message", std::string());
        events.push_back(std::move(event));
    }
    return events;
}

// One typed query's figures, all in milliseconds.
struct Sample {
    double total = 0, wait = 0, exact = 0, shown = 0;
};

// The query's figures from the events after since, once its row was painted.
std::optional<Sample> sampleOf(const std::vector<Event>& events, const std::string& query, std::uint64_t since) {
    const Event* key = nullptr;
    const Event* painted = nullptr;
    for (const auto& e : events) {
        if (e.ts < since || e.name != SearchTypingTrace::kInterval) continue;
        if (e.phase == 'b' && e.message == query) key = &e;
        if (e.phase == 'e' && key && e.id == key->id && e.message == SearchTypingTrace::kPainted) painted = &e;
    }
    if (!key || !painted) return std::nullopt;
    const Event* begun = nullptr;
    const Event* exact = nullptr;
    for (const auto& e : events) {
        if (e.ts < key->ts || e.ts > painted->ts) continue;
        if (e.phase == 'b' && e.name == "TranscriptSearch" && e.message == query) begun = &e, exact = nullptr;
        if (e.phase == 'n' && e.name == "TranscriptExactReady" && e.message == query && begun) exact = &e;
    }
    if (!begun || !exact) return std::nullopt;
    const auto ms = [](std::uint64_t from, std::uint64_t to) { return double(to - from) / 1000.0; };
    return Sample{ms(key->ts, painted->ts), ms(key->ts, begun->ts), ms(begun->ts, exact->ts), ms(exact->ts, painted->ts)};
}

// ---- The application

fs::path appPath() {
    if (const char* given = std::getenv("TOVRIN_APP"); given && *given) return given;
    return fs::read_symlink("/proc/self/exe").parent_path() / "tovrin";
}

class Application {
public:
    Application() {
        Fixture& f = fixture();
        m_trace = f.root / "trace.json";
        std::error_code ignored;
        fs::remove(m_trace, ignored);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            for (const char* drop : {"XDG_", "QT_QPA_PLATFORM=", "HOME=", "TOVRIN_"})
                if (entry.rfind(drop, 0) == 0) goto skip;
            env.push_back(entry);
        skip:;
        }
        env.push_back("HOME=" + f.home().string());
        env.push_back("XDG_DATA_HOME=" + f.data().string());
        env.push_back("XDG_CONFIG_HOME=" + f.config().string());
        env.push_back("TOVRIN_TRACE=" + m_trace.string());
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("LC_ALL=C.UTF-8");
        std::vector<char*> envp;
        for (auto& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = appPath().string(), folder = fs::canonical(f.media()).string();
        char* argv[] = {program.data(), folder.data(), nullptr};
        if (posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
            throw std::runtime_error("cannot start " + program);
        // The folder's content on screen, then the window given the keyboard.
        waitFor([&] {
            for (const auto& e : readTrace(m_trace))
                if (e.name == "LaunchFirstContent") return true;
            return false;
        }, "the first content");
        focusField();
        // The launch's own work (the folder's transcript statuses, its rows laid out) settles
        // before the samples: a query typed and its row painted once.
        for (int attempt = 0; attempt < 3 && !type(bench::generatedWord(7)); ++attempt) focusField();
    }
    ~Application() {
        run("xdotool key --window " + m_window + " ctrl+q >/dev/null 2>&1");
        for (int i = 0; i < 200; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }

    // Types the query into the field, from an empty one; its figures, or none in 30 s.
    std::optional<Sample> type(const std::string& query) {
        run("xdotool key ctrl+a BackSpace");
        // Back to the folder's listing of 5,000 rows before the next query.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        const std::uint64_t since = monotonicUs();
        run("xdotool type --delay 40 -- " + quoted(query));
        std::optional<Sample> sample;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!sample && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            sample = sampleOf(readTrace(m_trace), query, since);
        }
        return sample;
    }

private:
    template <typename Condition>
    void waitFor(Condition condition, const char* what) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!condition()) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) throw std::runtime_error(std::string("tovrin ended before ") + what);
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error(std::string("no ") + what);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    void focusField() {
        waitFor([&] {
            FILE* out = popen(("xdotool search --onlyvisible --pid " + std::to_string(m_pid) + " --name Tovrin 2>/dev/null").c_str(), "r");
            char line[64] = {};
            const bool found = out && std::fgets(line, sizeof line, out);
            if (out) pclose(out);
            if (found) m_window = std::to_string(std::strtoull(line, nullptr, 10));
            return found;
        }, "window");
        run("xdotool windowactivate --sync " + m_window + " >/dev/null 2>&1 || xdotool windowfocus --sync " + m_window);
        run("xdotool key ctrl+f");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    pid_t m_pid = 0;
    fs::path m_trace;
    std::string m_window;
};

Application& application() {
    static Application app;
    return app;
}

// ---- The word classes

std::string word(int rank) { return bench::generatedWord(rank); }

std::vector<std::string> queriesOf(const std::string& wordClass) {
    if (wordClass == "rare") return {word(5000), word(9000), word(15000)};
    if (wordClass == "mid") return {word(40), word(300), word(1500)};
    if (wordClass == "common") return {word(0), word(3), word(12)};
    return {word(5000) + " " + word(9000), word(40) + " " + word(300), word(0) + " " + word(3)};
}

void BM_KeystrokeToFirstRow(benchmark::State& state, const std::string& wordClass) {
    Application& app = application();
    std::vector<double> total, wait, exact, controller, shown;
    int missing = 0;
    for (auto _ : state) {
        for (const auto& query : queriesOf(wordClass))
            for (int sample = 0; sample < kSamples; ++sample) {
                const auto figures = app.type(query);
                if (!figures) {
                    ++missing;
                    std::fprintf(stderr, "%-7s %-20s no row painted\n", wordClass.c_str(), query.c_str());
                    continue;
                }
                total.push_back(figures->total);
                wait.push_back(figures->wait);
                exact.push_back(figures->exact);
                controller.push_back(figures->wait + figures->exact);
                shown.push_back(figures->shown);
                std::fprintf(stderr, "%-7s %-20s total %7.1f ms  wait %6.1f  exact %6.1f  controller %6.1f  shown %6.1f\n",
                             wordClass.c_str(), query.c_str(), figures->total, figures->wait, figures->exact,
                             figures->wait + figures->exact, figures->shown);
            }
        state.SetIterationTime(percentile(total, 0.5) / 1000.0);
    }
    const auto ratio = [](double a, double b) { return a / std::max(1e-6, b); };
    const double ratio50 = ratio(percentile(total, 0.5), percentile(controller, 0.5));
    const double ratio95 = ratio(percentile(total, 0.95), percentile(controller, 0.95));
    const double exactMax = exact.empty() ? 0 : *std::max_element(exact.begin(), exact.end());
    const bool within = !total.empty() && ratio50 <= 1.5 && ratio95 <= 1.5;
    const bool exactUnder = !exact.empty() && exactMax < 100;
    state.counters["total_p50_ms"] = percentile(total, 0.5);
    state.counters["total_p95_ms"] = percentile(total, 0.95);
    state.counters["exact_p50_ms"] = percentile(exact, 0.5);
    state.counters["exact_p95_ms"] = percentile(exact, 0.95);
    state.counters["exact_max_ms"] = exactMax;
    state.counters["wait_p50_ms"] = percentile(wait, 0.5);
    state.counters["wait_p95_ms"] = percentile(wait, 0.95);
    state.counters["controller_p50_ms"] = percentile(controller, 0.5);
    state.counters["controller_p95_ms"] = percentile(controller, 0.95);
    state.counters["shown_p50_ms"] = percentile(shown, 0.5);
    state.counters["shown_p95_ms"] = percentile(shown, 0.95);
    state.counters["ratio_p50"] = ratio(percentile(total, 0.5), percentile(exact, 0.5));
    state.counters["ratio_p95"] = ratio(percentile(total, 0.95), percentile(exact, 0.95));
    state.counters["controller_ratio_p50"] = ratio50;
    state.counters["controller_ratio_p95"] = ratio95;
    state.counters["past_wait_ratio_p50"] = ratio(percentile(total, 0.5) - kDebounceMs, percentile(exact, 0.5));
    state.counters["past_wait_ratio_p95"] = ratio(percentile(total, 0.95) - kDebounceMs, percentile(exact, 0.95));
    state.counters["within_1_5x"] = within ? 1 : 0;
    state.counters["exact_under_100ms"] = exactUnder ? 1 : 0;
    state.counters["samples"] = double(total.size());
    std::fprintf(stderr,
                 "%-7s total p50 %.1f p95 %.1f ms; controller (wait + exact) p50 %.1f p95 %.1f ms: ratio p50 %.2f p95 %.2f, "
                 "within 1.5x: %s; exact p50 %.1f p95 %.1f max %.1f ms, under 100 ms: %s\n",
                 wordClass.c_str(), percentile(total, 0.5), percentile(total, 0.95), percentile(controller, 0.5),
                 percentile(controller, 0.95), ratio50, ratio95, within ? "yes" : "NO", percentile(exact, 0.5),
                 percentile(exact, 0.95), exactMax, exactUnder ? "yes" : "NO");
    if (missing) state.SkipWithError("a typed query painted no row");
}

BENCHMARK_CAPTURE(BM_KeystrokeToFirstRow, rare, std::string("rare"))
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToFirstRow, mid, std::string("mid"))
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToFirstRow, common, std::string("common"))
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToFirstRow, two_words, std::string("two"))
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

int main(int argc, char** argv) {
    // Its own X server unless one is given.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                                const_cast<char*>("-screen 0 1600x1000x24")};
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        args.push_back(self.data());
        for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        return 3;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
