#pragma once

#include "Platform/ProgramMode.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <optional>

namespace pelmot::bench {

// Runs every registered benchmark inside a widget application that needs no display unless the
// caller chose a platform, reporting through `reporter`. Started again as a helper of the code it
// measures (the text recogniser), the program is that helper instead.
inline int runGuiBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter)
{
    if (const std::optional<int> status = platform::ProgramMode::runIfAsked(argc, argv))
        return *status;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace pelmot::bench
