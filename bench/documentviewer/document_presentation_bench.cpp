// The viewer's path for an 8 MiB JSON file, loaded (read, decoded and
// re-indented) and then presented raw and rendered, beside a plain read of
// the same file into a QString in the same run. Ratios: each presentation's
// time over the plain read's (BM_PlainRead is the baseline); BM_ShowLoaded*
// time the presentation alone on a document loaded once.
//
//   tovrin_document_presentation_bench
#include "Tovrin/documentrendering/loaded_text_document.h"
#include "Tovrin/documentviewer/document_presentation.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/temp_folder.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace tovrin;

// An array of small records just under the document size limit, removed at exit.
struct Scratch {
    test::TempFolder folder;
    fs::path json;
    Scratch() {
        json = folder / "records.json";
        const std::string record =
            "{\"river\":\"Severn\",\"km\":354,\"source\":\"Plynlimon\",\"tags\":[\"wales\",\"england\"],\"tidal\":true}";
        std::string bytes = "[";
        while (bytes.size() + record.size() + 2 < std::size_t(kTextDocumentSizeLimit)) {
            if (bytes.size() > 1) bytes += ',';
            bytes += record;
        }
        bytes += "]";
        std::ofstream(json, std::ios::binary) << bytes;
    }
};

const Scratch& scratch() {
    static const Scratch s;
    return s;
}

void BM_PlainRead(benchmark::State& state) {
    QFile file(QString::fromStdString(scratch().json.string()));
    for (auto _ : state) {
        if (!file.open(QIODevice::ReadOnly)) state.SkipWithError("unreadable");
        const QString text = QString::fromUtf8(file.readAll());
        file.close();
        benchmark::DoNotOptimize(text.size());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(fs::file_size(scratch().json)));
}

void presented(benchmark::State& state, bool raw) {
    const DocumentTableChoice noTable;
    for (auto _ : state) {
        const TextDocumentLoad load = LoadedTextDocument::read(scratch().json, DocumentRenderer::nativeJSON);
        if (!load || load.document().kind() != LoadedTextDocument::Case::structured) {
            state.SkipWithError("the JSON did not format");
            break;
        }
        const auto shown =
            DocumentPresentation::displayedDocument(load.document(), DocumentRenderer::nativeJSON, raw, noTable, {});
        const auto notice = DocumentPresentation::formatFallbackNotice(load.document(), DocumentRenderer::nativeJSON, raw);
        benchmark::DoNotOptimize(shown->text().size());
        benchmark::DoNotOptimize(notice.has_value());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(fs::file_size(scratch().json)));
}

void BM_LoadAndShowRaw(benchmark::State& state) { presented(state, true); }
void BM_LoadAndShowRendered(benchmark::State& state) { presented(state, false); }

// The presentation alone, on the document loaded once: what the viewer adds.
void shownOnly(benchmark::State& state, bool raw) {
    const TextDocumentLoad load = LoadedTextDocument::read(scratch().json, DocumentRenderer::nativeJSON);
    if (!load) {
        state.SkipWithError("unreadable");
        return;
    }
    const DocumentTableChoice noTable;
    for (auto _ : state) {
        const auto shown =
            DocumentPresentation::displayedDocument(load.document(), DocumentRenderer::nativeJSON, raw, noTable, {});
        benchmark::DoNotOptimize(shown->text().size());
    }
}
void BM_ShowLoadedRaw(benchmark::State& state) { shownOnly(state, true); }
void BM_ShowLoadedRendered(benchmark::State& state) { shownOnly(state, false); }

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndShowRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndShowRendered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowLoadedRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowLoadedRendered)->Unit(benchmark::kMicrosecond);

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
