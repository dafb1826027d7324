// MarkdownDocument::parse over texts made at run time: a mix of constructs at
// 1 MiB and 8 MiB, and the hostile families at 8 MiB (nested brackets and
// stars, quote and list markers, repeated front matter, a very wide table).
// Each iteration also counts the line breaks of the same text (the floor no
// parser beats); counters: parse and scan MB/s and parse / scan.
//
//   tovrin_markdown_bench
#include "Tovrin/documentrendering/markdown_document.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <chrono>

using namespace tovrin;

namespace {

QString repeated(QStringView unit, qsizetype size) {
    QString out;
    out.reserve(size + unit.size());
    while (out.size() < size) out.append(unit);
    return out;
}

const QStringView kMix =
    u"# Heading *one*\n\nA paragraph with **strong**, _emphasis_, `code`, a [link](notes/a.md#intro), an\n"
    u"![image](i.png \"t\"), <http://example.org> and &amp; entities, \\*escapes\\* and ~~strikes~~.\n\n"
    u"> A quote\n> - with a list\n>   1. [ ] and a task\n\n- item one\n- item two\n\n  second paragraph\n\n"
    u"```c++\nint main() { return 0; }\n```\n\n| a | b | c |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n| 4 | 5 |\n\n"
    u"Setext\n------\n\n[ref]: http://example.org \"T\"\n\nsee [ref] <span>html</span>\n\n***\n\n";

constexpr qsizetype k1MiB = 1 << 20, k8MiB = 8 << 20;

const QString& input(int which) {
    static const QString inputs[] = {
        repeated(kMix, k1MiB),
        repeated(kMix, k8MiB),
        repeated(u"[", k8MiB),
        repeated(u"*", k8MiB),
        repeated(u">", k8MiB),
        repeated(u"- ", k8MiB),
        repeated(u"---\na: b\n---\n", k8MiB),
        repeated(u"|a", 200'000) + u'\n' + repeated(u"|-", 200'000) + u'\n' + repeated(u"|1\n", k8MiB - 400'000),
    };
    return inputs[which];
}

const char* kLabels[] = {"mix 1 MiB", "mix 8 MiB", "brackets", "stars", "quotes", "list markers", "front matter",
                         "wide table"};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_MarkdownParse(benchmark::State& state) {
    const QString& text = input(int(state.range(0)));
    state.SetLabel(kLabels[state.range(0)]);
    double parse = 0, scan = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        auto document = MarkdownDocument::parse(text);
        benchmark::DoNotOptimize(document);
        const auto parsed = std::chrono::steady_clock::now();
        qsizetype lines = 0;
        for (const QChar c : text) lines += c == u'\n';
        benchmark::DoNotOptimize(lines);
        const auto scanned = std::chrono::steady_clock::now();
        state.SetIterationTime(seconds(parsed - started));
        parse += seconds(parsed - started);
        scan += seconds(scanned - parsed);
    }
    const double megabytes = double(text.size()) * 2 / 1e6 * double(state.iterations());  // UTF-16 bytes
    state.counters["parse_MBps"] = megabytes / parse;
    state.counters["scan_MBps"] = megabytes / scan;
    state.counters["parse_ratio"] = parse / scan;
}
BENCHMARK(BM_MarkdownParse)->DenseRange(0, 7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
