// BM_PdfCheck: the viewer's PDF check (the opening state with its outline of
// bookmarks and the page count) of a generated 1,000-page PDF with a
// bookmark per page, beside `pdfinfo` (poppler-utils, on PATH at run time)
// started on the same file in each iteration; counters: ours and pdfinfo's
// milliseconds, ours / pdfinfo, our page and outline counts.
//
//   tovrin_pdf_check_bench
#include "Tovrin/externalopen/document_failure_description.h"

#include "tests/support/pdf_fixtures.h"

#include "bench/support/qt_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 1000;

struct Scratch {
    fs::path folder;
    fs::path pdf;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "tovrin-pdf-check-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        folder = pattern;
        std::vector<std::string> pages;
        std::vector<tovrin::test::PdfBookmark> marks;
        for (int i = 0; i < kPages; ++i) {
            pages.push_back("Page " + std::to_string(i + 1));
            marks.push_back({"Section " + std::to_string(i + 1), i});
        }
        pdf = tovrin::test::writePdf(folder / "thousand.pdf", pages, marks);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// `pdfinfo FILE`: whether it ran and printed a page count; its wall time in total.
bool pdfinfo(const fs::path& file, Clock::duration& total) {
    const auto began = Clock::now();
    FILE* pipe = ::popen(("pdfinfo '" + file.string() + "' 2>/dev/null").c_str(), "r");
    bool pages = false;
    if (pipe) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe))
            if (std::string_view(line).starts_with("Pages:")) pages = true;
        pages = ::pclose(pipe) == 0 && pages;
    }
    total += Clock::now() - began;
    return pages;
}

void BM_PdfCheck(benchmark::State& state) {
    static const Scratch scratch;
    Clock::duration ours{}, theirs{};
    tovrin::DocumentFailureDescription::PDFOpening opening;
    for (auto _ : state) {
        const auto began = Clock::now();
        opening = tovrin::DocumentFailureDescription::pdfOpeningState(scratch.pdf);
        ours += Clock::now() - began;
        benchmark::DoNotOptimize(opening);
        state.PauseTiming();
        const bool ran = pdfinfo(scratch.pdf, theirs);
        state.ResumeTiming();
        if (!ran) {
            state.SkipWithError("pdfinfo did not run (install poppler-utils)");
            return;
        }
    }
    if (!opening.outline) {
        state.SkipWithError("the generated PDF did not open");
        return;
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = milliseconds(ours) / n;
    state.counters["pdfinfo_ms"] = milliseconds(theirs) / n;
    state.counters["ours_per_pdfinfo"] = milliseconds(ours) / std::max(milliseconds(theirs), 1e-9);
    state.counters["pages"] = double(opening.outline->pageCount.value_or(0));
    state.counters["outline_entries"] = double(opening.outline->entries.size());
}
BENCHMARK(BM_PdfCheck)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
