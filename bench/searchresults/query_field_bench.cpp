// One keystroke in the toolbar search field (parse, presentation, painting,
// the binding written) for a 20- and a 500-character query, against a plain
// QLineEdit::setText of the same text in the same run: the ratio is the cost
// the styling adds to each keystroke.
#include "Tovrin/searchresults/native_search_field.h"

#include "bench/support/qt_benchmark_main.h"

#include <QApplication>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

namespace {

QString query(int length) {
    static const QString words[] = {"budget ", "AND ", "(draft ", "OR ", "name:final) ", "NOT ", "tag:old "};
    QString text;
    for (int i = 0; text.size() < length; ++i) text += words[i % 7];
    return text.left(length);
}

// Two texts one character apart, so each call is a change.
void BM_LineEditSetText(benchmark::State& state) {
    const QString a = query(int(state.range(0))), b = a.left(a.size() - 1) + "x";
    QLineEdit field;
    bool flip = false;
    for (auto _ : state) {
        field.setText((flip = !flip) ? b : a);
        benchmark::DoNotOptimize(field.text().size());
    }
}
BENCHMARK(BM_LineEditSetText)->Arg(20)->Arg(500);

void BM_SearchFieldKeystroke(benchmark::State& state) {
    const QString a = query(int(state.range(0)) - 1);
    tovrin::NativeSearchField field;
    field.setText(a);
    field.setCursorPosition(int(a.size()));
    qsizetype written = 0;
    QObject::connect(&field, &QLineEdit::textEdited, &field, [&](const QString& text) { written += text.size(); });
    bool typed = false;
    for (auto _ : state) {
        // Alternately a character and Backspace: each one keystroke that changes the text.
        QKeyEvent key(QEvent::KeyPress, typed ? Qt::Key_Backspace : Qt::Key_X, Qt::NoModifier, typed ? QString() : QStringLiteral("x"));
        QCoreApplication::sendEvent(&field, &key);
        typed = !typed;
    }
    benchmark::DoNotOptimize(written);
}
BENCHMARK(BM_SearchFieldKeystroke)->Arg(20)->Arg(500);

}  // namespace

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
