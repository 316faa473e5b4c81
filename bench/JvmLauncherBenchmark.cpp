// How building the JvmlLauncherData block grows with the length of the command line: the
// launcher's own path through Jvm::exportLauncher, jvmLauncherGetAPI and
// jvmLauncherCreateJvmlLauncherData, with range(0) arguments.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "JvmLauncher.h"

namespace {

void JvmlLauncherDataBlock(benchmark::State& state) {
    Jvm jvm;
    jvm.setLibraryPath("/Benchmark.app/Contents/runtime/Contents/Home/lib/libjli.dylib");
    for (int64_t i = 0; i < state.range(0); ++i) {
        jvm.appendArgument("-Dbenchmark.property." + std::to_string(i) + "=some value");
    }
    for (auto _ : state) {
        JvmlLauncherData* const data =
            jvmLauncherCreateJvmlLauncherData(jvmLauncherGetAPI(), jvm.exportLauncher());
        if (!data) {
            state.SkipWithError("jvmLauncherCreateJvmlLauncherData returned null");
            break;
        }
        benchmark::DoNotOptimize(data->argv);
        std::free(data);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(JvmlLauncherDataBlock)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMicrosecond);
