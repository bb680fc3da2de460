#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

namespace pelmot::bench {

// Runs every registered benchmark inside a widget application that needs no display unless the
// caller chose a platform, reporting through `reporter`.
inline int runGuiBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace pelmot::bench
