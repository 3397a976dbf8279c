/*
 * Supplies a program entry point as a macro, so that each benchmark executable expands it once at
 * file scope and its registered benchmarks run while a QApplication exists.
 */
#pragma once
// main() for benchmarks that need a QApplication (offscreen unless the
// caller chose a platform): models, views and the event loop they measure.
#include <QApplication>
#include <benchmark/benchmark.h>

// The platform variable must be set before the QApplication is constructed, because the
// constructor picks the platform plugin; a variable that is set but empty also gets offscreen.
// QApplication strips the Qt options it knows from argc and argv, then Initialize strips the
// benchmark ones, so any argument still left ends the run with 1 before a benchmark starts.
#define MANTARO_QT_BENCHMARK_MAIN()                                                                                    \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                            \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        QApplication app(argc, argv);                                                                                  \
        benchmark::Initialize(&argc, argv);                                                                            \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                                        \
            return 1;                                                                                                  \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
