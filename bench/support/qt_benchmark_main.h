#pragma once
// The main function of a benchmark whose code needs a Qt event loop (futures
// continued on the main thread, timers): a QCoreApplication, then the
// registered benchmarks. The GUI form makes a QGuiApplication (icons, fonts),
// offscreen unless the run picked a platform.
//
//   TOVRIN_QT_BENCHMARK_MAIN()  // at the end of the file, outside any namespace

#include <QCoreApplication>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#define TOVRIN_QT_BENCHMARK_MAIN()                                      \
    int main(int argc, char** argv) {                                   \
        QCoreApplication app(argc, argv);                               \
        benchmark::Initialize(&argc, argv);                             \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
        benchmark::RunSpecifiedBenchmarks();                            \
        benchmark::Shutdown();                                          \
        return 0;                                                       \
    }

#define TOVRIN_QT_GUI_BENCHMARK_MAIN() TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QGuiApplication)

// The same with another application class (QApplication for widgets; the
// caller includes its header).
#define TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(ApplicationClass)                                  \
    int main(int argc, char** argv) {                                                         \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
        ApplicationClass app(argc, argv);                                                     \
        benchmark::Initialize(&argc, argv);                                                   \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;                     \
        benchmark::RunSpecifiedBenchmarks();                                                  \
        benchmark::Shutdown();                                                                \
        return 0;                                                                             \
    }
