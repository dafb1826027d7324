// Loading 8 MiB text documents as the viewer does (descriptor checks, one
// bounded read, the decode order, the renderer's formatting) against a plain
// read of the same file and QString::fromUtf8, in the same iteration.
// Files: UTF-8 prose; ASCII prose whose last line first fails UTF-8 and then
// Windows-1252 (so all three decoders run over the whole file); CSV
// (detection, then a table of its first 2,000 rows); XML records (parsed
// until the outline reaches its 10,000-line limit).
// Counters: load, read and format times from the load's own intervals, the
// baseline's time, and load / baseline. BM_RTFRuns: the RTF reader's cost
// against the number of format runs or paragraphs.
//
//   tovrin_documentrendering_bench
#include "Tovrin/documentrendering/loaded_text_document.h"
#include "Tovrin/documentrendering/rtf_document_reader.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>

using namespace tovrin;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBytes = static_cast<std::size_t>(kTextDocumentSizeLimit);

// Under TMPDIR, removed with its files at exit.
const fs::path& scratchFolder() {
    struct Folder {
        fs::path path;
        Folder() {
            std::string pattern = (fs::temp_directory_path() / "tovrin-document-bench-XXXXXX").string();
            if (!::mkdtemp(pattern.data())) std::abort();
            path = pattern;
        }
        ~Folder() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

// Whole lines of `line`, a line of "x" to make up the size, then `tail`:
// exactly 8 MiB, no character cut.
fs::path makeFile(const std::string& name, const std::string& header, const std::string& line,
                  const std::string& tail = {}) {
    const fs::path path = scratchFolder() / name;
    if (fs::exists(path)) return path;
    std::string bytes = header;
    while (bytes.size() + line.size() + tail.size() + 2 <= kBytes) bytes += line;
    bytes += std::string(kBytes - tail.size() - 1 - bytes.size(), 'x') + "\n";
    bytes += tail;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

struct Document {
    fs::path path;
    DocumentRenderer renderer;
    DocumentTextEncoding encoding;
};

const Document& document(int which) {
    static const std::map<int, Document> documents = {
        {0, {makeFile("prose.txt", "", "The caf\xC3\xA9 on the corner opens at seven; na\xC3\xAFve questions welcome.\n"),
             DocumentRenderer::nativeText, DocumentTextEncoding::utf8}},
        {1, {makeFile("latin.txt", "", "The cafe on the corner opens at seven; naive questions welcome.\n",
                      "The caf\xE9 closes at \x81 nine.\n"),
             DocumentRenderer::nativeText, DocumentTextEncoding::latin1}},
        {2, {makeFile("table.csv", "id,name,city,amount\n", "1042,\"Smith, Jane\",Lisbon,1234.50\n"),
             DocumentRenderer::nativeDelimitedText, DocumentTextEncoding::utf8}},
        {3, {makeFile("records.xml", "<?xml version=\"1.0\"?><rows>", "<row id=\"1\"><name>Jane</name><city>Lisbon</city></row>\n",
                      "</rows>"),
             DocumentRenderer::nativeXML, DocumentTextEncoding::utf8}},
    };
    return documents.at(which);
}

const char* kNames[] = {"utf8", "latin1", "csv", "xml"};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The plain read: the whole file in one buffer, then UTF-8 to QString.
QString plainRead(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string bytes(kBytes, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(filled));
}

// The duration of the named interval, in seconds.
double intervalSeconds(const std::vector<TraceEvent>& events, std::string_view name) {
    std::uint64_t begin = 0;
    for (const auto& event : events) {
        if (event.name != name) continue;
        if (event.phase == 'b') begin = event.timestampUs;
        if (event.phase == 'e') return static_cast<double>(event.timestampUs - begin) / 1e6;
    }
    return 0;
}

void BM_Load8MiB(benchmark::State& state) {
    const Document& doc = document(static_cast<int>(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    double load = 0, read = 0, format = 0, baseline = 0;
    for (auto _ : state) {
        auto sink = std::make_shared<MemoryTraceSink>();
        TextDocumentLoadOptions options;
        options.performance = DocumentOpenPerformance(sink);
        const auto started = std::chrono::steady_clock::now();
        auto loaded = LoadedTextDocument::read(doc.path, doc.renderer, options);
        const auto loadedAt = std::chrono::steady_clock::now();
        if (!loaded.ok() || loaded.encoding() != doc.encoding) {
            state.SkipWithError(loaded.ok() ? "decoded in another encoding" : loaded.failure().description().c_str());
            return;
        }
        benchmark::DoNotOptimize(loaded);
        auto plain = plainRead(doc.path);
        benchmark::DoNotOptimize(plain);
        const auto baselineAt = std::chrono::steady_clock::now();

        state.SetIterationTime(seconds(loadedAt - started));
        load += seconds(loadedAt - started);
        baseline += seconds(baselineAt - loadedAt);
        const auto events = sink->events();
        read += intervalSeconds(events, DocumentOpenPerformance::kReadInterval);
        format += intervalSeconds(events, DocumentOpenPerformance::kFormatInterval);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_ms"] = load / n * 1e3;
    state.counters["read_ms"] = read / n * 1e3;
    state.counters["format_ms"] = format / n * 1e3;
    state.counters["baseline_ms"] = baseline / n * 1e3;
    state.counters["load_ratio"] = load / baseline;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_Load8MiB)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The RTF reader over documents of ever more format runs ("\\b a\\b0 b", two
// runs every nine bytes) or paragraphs ("\\par ", one every five): the time
// per byte (bytes_per_second) should stay about flat up to 8 MiB.
void BM_RTFRuns(benchmark::State& state) {
    const std::string unit = state.range(1) ? "\\par " : "\\b a\\b0 b";
    std::string rtf = "{\\rtf1 ";
    while (rtf.size() + unit.size() < static_cast<std::size_t>(state.range(0))) rtf += unit;
    rtf += "}";
    state.SetLabel(state.range(1) ? "paragraphs" : "format runs");
    for (auto _ : state) {
        auto document = RTFDocumentReader::read(rtf);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rtf.size()));
}
BENCHMARK(BM_RTFRuns)
    ->ArgsProduct({{1 << 16, 1 << 19, 1 << 23}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
