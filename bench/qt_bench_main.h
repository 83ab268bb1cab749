// The main of a benchmark that needs a QApplication: without an X server the offscreen
// platform stands in (under one, e.g. xvfb-run -s "-screen 0 1920x1080x24", windows go to
// its screen), then Google Benchmark runs what the command line selects.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

inline int RunQtBenchmarks(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);  // --help: the usage, and the end
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
