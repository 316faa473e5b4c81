// The scaling benchmarks' entry point. Log statements run as in a launch with logging off:
// their messages are composed for the default logger and dropped by a discarding appender.

#include <benchmark/benchmark.h>

#include "Log.h"

int main(int argc, char** argv) {
    static NopLogAppender discard;
    Logger::defaultLogger().installAppender(discard);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
