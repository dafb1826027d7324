// Showing an 8 MiB plain text in the document text view (document set and
// first layout), and through the whole preview (presenter, position map,
// anchor starts, layout), beside QPlainTextEdit::setPlainText of the same text; and
// one resize of a document with 50 wide tables (narrow, wide, narrow again)
// beside the same prose without tables. Counters: milliseconds of each and
// the ratio.
#include "Tovrin/documentviewer/documenttext_ui/document_text_view.h"
#include "Tovrin/documentviewer/documenttext_ui/read_only_text_document_preview.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/document_text_fixtures.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextDocumentFragment>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// size() counts UTF-16 units, so the text holds at least 8,388,608 of them, about 16 MiB in
// memory. Whole lines are appended, so it may run past that mark by less than one line.
QString eightMebibytes() {
    QString text;
    const QString line = tovrin::test::documentProse() + QLatin1Char('\n');
    while (text.size() < 8 * 1024 * 1024) text += line;
    return text;
}

// Each iteration builds fresh widgets, so no layout carries over. Their construction falls outside
// the three clocks but inside the time the benchmark library itself reports; compare the counters
// instead.
void BM_ShowPlainText(benchmark::State& state) {
    const QString text = eightMebibytes();
    Clock::duration ours{}, shown{}, plain{};
    for (auto _ : state) {
        tovrin::DocumentTextView view;
        view.resize(800, 600);
        auto start = Clock::now();
        view.showPlainText(text);
        // The size is thrown away: asking for it makes a layout that works lazily finish, so its
        // cost lands inside the timed span.
        view.document()->documentLayout()->documentSize();
        ours += Clock::now() - start;

        // Declared before the preview that is built on it, so it is destroyed after it.
        tovrin::TaskLauncher launcher(1);
        tovrin::ReadOnlyTextDocumentPreview preview(launcher);
        preview.resize(800, 600);
        start = Clock::now();
        preview.update({tovrin::LoadedTextDocument::plain(text)});
        preview.textView().document()->documentLayout()->documentSize();
        shown += Clock::now() - start;

        QPlainTextEdit edit;
        edit.resize(800, 600);
        start = Clock::now();
        edit.setPlainText(text);
        edit.document()->documentLayout()->documentSize();
        plain += Clock::now() - start;
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = milliseconds(ours) / n;
    state.counters["plain_text_edit_ms"] = milliseconds(plain) / n;
    // The totals are divided directly because the iteration count cancels out: 600 ms against 200
    // ms gives 3 whether n is 2 or 20. The tiny lower bound prevents division by zero.
    state.counters["ours_per_plain"] = milliseconds(ours) / std::max(milliseconds(plain), 1e-9);
    state.counters["preview_ms"] = milliseconds(shown) / n;
    state.counters["preview_per_plain"] = milliseconds(shown) / std::max(milliseconds(plain), 1e-9);
}
BENCHMARK(BM_ShowPlainText)->Unit(benchmark::kMillisecond)->Iterations(2);

std::unique_ptr<QTextDocument> document(bool tables) {
    auto result = std::make_unique<QTextDocument>();
    QTextCursor cursor(result.get());
    for (int i = 0; i < 50; ++i) {
        if (tables) {
            auto wide = tovrin::test::makeWideTableDocument();
            // The fragment holds its own copy of the content, so the source document can go at the
            // end of this block.
            cursor.insertFragment(QTextDocumentFragment(wide.get()));
        } else {
            cursor.insertText(tovrin::test::documentProse() + QLatin1Char('\n') + tovrin::test::documentProse());
        }
        // Starts a new paragraph, so the next round does not run on from this one; the last round
        // leaves an empty paragraph.
        cursor.insertBlock();
    }
    return result;
}

// Narrow, wide and narrow again, each laid out.
Clock::duration resizes(tovrin::DocumentTextView& view) {
    const auto start = Clock::now();
    for (int width : {1400, 500, 1400}) {
        view.resize(width, 600);
        // Qt holds back the resize event of a widget that is not shown, so the layout is applied
        // by hand, after the new width is set and before the size is asked for.
        view.applyReadableLayout();
        view.document()->documentLayout()->documentSize();
    }
    return Clock::now() - start;
}

void BM_ResizeWithTables(benchmark::State& state) {
    Clock::duration withTables{}, without{};
    std::size_t measured = 0;
    for (auto _ : state) {
        tovrin::DocumentTextView tabled, plain;
        // Both documents are built before the clocks in resizes() start.
        tabled.showDocument(document(true));
        plain.showDocument(document(false));
        withTables += resizes(tabled);
        without += resizes(plain);
        const auto& scan = tabled.readableLayout().lastScan();
        // Stays 0 if no scan was made; otherwise it is the table count of the latest scan in the
        // last iteration, not a sum.
        measured = scan ? scan->tables.size() : 0;
    }
    const double n = double(state.iterations());
    state.counters["tables_ms"] = milliseconds(withTables) / n;
    state.counters["prose_ms"] = milliseconds(without) / n;
    state.counters["measured_tables"] = double(measured);
    state.counters["tables_per_prose"] = milliseconds(withTables) / std::max(milliseconds(without), 1e-9);
}
BENCHMARK(BM_ResizeWithTables)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// Widgets need a QApplication, not just a core or GUI application object.
TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
