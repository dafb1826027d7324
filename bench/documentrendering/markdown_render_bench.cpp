// Markdown rendered into a QTextDocument, each beside the floor of building a
// document that size (QTextDocument::setPlainText of the same source) in the
// same iteration: parse + render of 1 MiB and 8 MiB of every construct, and
// the time to the opening of the 8 MiB one (excerpt, parse, render); table
// measurement of a 500-row table on its own. Counters: each step's
// milliseconds and its ratio to the floor.
//
//   tovrin_markdown_render_bench
#include "bench/support/qt_benchmark_main.h"
#include "tests/support/markdown_render_fixtures.h"

#include "Tovrin/documentrendering/markdown_renderer.h"
#include "Tovrin/documentviewer/markdown_presentation_model.h"

#include <benchmark/benchmark.h>

#include <QTextDocument>

#include <chrono>

using namespace tovrin;

namespace {

MarkdownRenderStyle benchStyle() { return test::fixedFontStyle(13); }

// The fixture without its front matter and contents mark, repeated to `size` UTF-16 units.
QString constructs(qsizetype size) {
    QString unit = test::everyMarkdownConstruct();
    unit = unit.mid(unit.indexOf(u"# Field"_qs)).replace(u"[TOC]\n\n"_qs, QString());
    QString text;
    text.reserve(size + unit.size());
    while (text.size() < size) text += unit;
    return text;
}

const QString& input(int which) {
    static const QString inputs[] = {constructs(1 << 20), constructs(8 << 20)};
    return inputs[which];
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The floor: a plain document of the same text.
double plainSeconds(const QString& text) {
    const auto started = std::chrono::steady_clock::now();
    QTextDocument plain;
    plain.setUndoRedoEnabled(false);
    plain.setPlainText(text);
    benchmark::DoNotOptimize(plain.blockCount());
    return seconds(std::chrono::steady_clock::now() - started);
}

void BM_MarkdownParseAndRender(benchmark::State& state) {
    const QString& text = input(int(state.range(0)));
    state.SetLabel(state.range(0) == 0 ? "1 MiB" : "8 MiB");
    const MarkdownRenderStyle style = benchStyle();
    double render = 0, plain = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        auto document = MarkdownRenderer::renderDocument(MarkdownDocument::parse(text), style);
        benchmark::DoNotOptimize(document->blockCount());
        const double took = seconds(std::chrono::steady_clock::now() - started);
        state.SetIterationTime(took);
        render += took;
        plain += plainSeconds(text);
    }
    const double n = double(state.iterations());
    state.counters["render_ms"] = render / n * 1000;
    state.counters["plain_ms"] = plain / n * 1000;
    state.counters["render_ratio"] = render / plain;
}
BENCHMARK(BM_MarkdownParseAndRender)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MarkdownOpening(benchmark::State& state) {
    const QString& text = input(1);
    const MarkdownRenderStyle style = benchStyle();
    double opening = 0, plain = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const auto excerpt = MarkdownPresentationModel::openingExcerpt(text);
        if (!excerpt) {
            state.SkipWithError("no opening");
            return;
        }
        auto document = MarkdownRenderer::renderDocument(MarkdownDocument::parse(*excerpt), style);
        benchmark::DoNotOptimize(document->blockCount());
        const double took = seconds(std::chrono::steady_clock::now() - started);
        state.SetIterationTime(took);
        opening += took;
        plain += plainSeconds(text);
    }
    const double n = double(state.iterations());
    state.counters["opening_ms"] = opening / n * 1000;
    state.counters["plain_ms"] = plain / n * 1000;
    state.counters["opening_ratio"] = opening / plain;
}
BENCHMARK(BM_MarkdownOpening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MarkdownTableMeasurement(benchmark::State& state) {
    MarkdownDocument::Table table;
    table.alignments.assign(4, MarkdownTableAlignment::left);
    table.header = {InlineText(u"Species"_qs), InlineText(u"Count"_qs), InlineText(u"Where"_qs),
                    InlineText(u"Notes"_qs)};
    for (int row = 0; row < 500; ++row)
        table.rows.push_back({InlineText(u"Heron %1"_qs.arg(row)), InlineText(QString::number(row * 7)),
                              InlineText(u"under the bridge, near the old mill"_qs),
                              InlineText(u"seen at dawn with two young, feeding in the shallows by the reeds"_qs)});
    const MarkdownRenderer renderer(benchStyle());
    for (auto _ : state) {
        auto measured = renderer.measureTable(table, 0);
        benchmark::DoNotOptimize(measured.preferredWidth);
    }
    state.counters["cells"] = double(501 * 4);
}
BENCHMARK(BM_MarkdownTableMeasurement)->Unit(benchmark::kMillisecond);

}  // namespace

TOVRIN_QT_GUI_BENCHMARK_MAIN()
