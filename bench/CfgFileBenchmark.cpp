// How CfgFile::load and CfgFile::expandMacros grow with the size of the configuration.
// Each benchmark takes the number of lines (of values, or of macro occurrences in one value) as
// its argument; bench/run compares the times of neighbouring sizes.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "CfgFile.h"

namespace {

// What the launcher expands: its three directory macros, with replacement texts of the usual
// length and without macro names of their own.
CfgFile::MacroMap launcherMacros() {
    CfgFile::MacroMap macros;
    macros["$APPDIR"] = "/Benchmark.app/Contents/app";
    macros["$BINDIR"] = "/Benchmark.app/Contents/MacOS";
    macros["$ROOTDIR"] = "/Benchmark.app";
    return macros;
}

// A configuration file of exactly lines lines, like a large real one: an "Application" block of
// class path entries, then a "JavaOptions" block of options, every value with a macro.
std::string configuration(std::size_t lines) {
    std::string text = "[Application]\n";
    const std::size_t half = lines / 2;
    for (std::size_t i = 1; i < half; ++i) {
        text += "app.classpath=$APPDIR/lib/dependency-" + std::to_string(i) + ".jar\n";
    }
    text += "[JavaOptions]\n";
    for (std::size_t i = half + 1; i < lines; ++i) {
        text += "java-options=-Dbenchmark.property." + std::to_string(i) + "=$ROOTDIR/data/" +
                std::to_string(i) + "\n";
    }
    return text;
}

// A configuration file of lines lines that are all section headers with one property each,
// every known section in turn: each block replaces the one before it.
std::string manySections(std::size_t lines) {
    static const char* const sections[] = {"Application", "JavaOptions", "AppCDSJavaOptions",
                                           "AppCDSGenerateCacheJavaOptions", "ArgOptions"};
    std::string text;
    for (std::size_t i = 0; i < lines / 2; ++i) {
        text += std::string("[") + sections[i % 5] +
                "]\njava-options=-Dblock=" + std::to_string(i) + "\n";
    }
    return text;
}

// A file with the given text, written once per size and removed at the end.
class ConfigurationFile {
public:
    explicit ConfigurationFile(const std::string& text) {
        std::random_device random;
        path = std::filesystem::temp_directory_path() /
               ("ostrel-bench-" + std::to_string(random()) + ".cfg");
        bytes = text.size();
        std::ofstream(path, std::ios::binary) << text;
    }
    ~ConfigurationFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    ConfigurationFile(const ConfigurationFile&) = delete;
    ConfigurationFile& operator=(const ConfigurationFile&) = delete;

    std::string name() const { return path.string(); }
    std::size_t size() const { return bytes; }

private:
    std::filesystem::path path;
    std::size_t bytes;
};

void countItems(benchmark::State& state, std::size_t bytes) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void CfgFileLoad(benchmark::State& state) {
    const ConfigurationFile file(configuration(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        CfgFile cfg = CfgFile::load(file.name());
        benchmark::DoNotOptimize(cfg);
    }
    countItems(state, file.size());
}

void CfgFileLoadManySections(benchmark::State& state) {
    const ConfigurationFile file(manySections(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        CfgFile cfg = CfgFile::load(file.name());
        benchmark::DoNotOptimize(cfg);
    }
    countItems(state, file.size());
}

void CfgFileExpandMacros(benchmark::State& state) {
    const ConfigurationFile file(configuration(static_cast<std::size_t>(state.range(0))));
    const CfgFile cfg = CfgFile::load(file.name());
    const CfgFile::MacroMap macros = launcherMacros();
    for (auto _ : state) {
        CfgFile expanded = cfg.expandMacros(macros);
        benchmark::DoNotOptimize(expanded);
    }
    countItems(state, file.size());
}

// One value holding range(0) macro names: the cost of a single long value.
void CfgFileExpandMacrosInOneValue(benchmark::State& state) {
    std::string value;
    for (int64_t i = 0; i < state.range(0); ++i) {
        value += "$APPDIR/lib/a.jar:";
    }
    CfgFile cfg;
    cfg.setPropertyValue(SectionName::Application, PropertyName::classpath, {value});
    const CfgFile::MacroMap macros = launcherMacros();
    for (auto _ : state) {
        CfgFile expanded = cfg.expandMacros(macros);
        benchmark::DoNotOptimize(expanded);
    }
    countItems(state, value.size());
}

} // namespace

BENCHMARK(CfgFileLoad)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(CfgFileLoadManySections)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(CfgFileExpandMacros)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(CfgFileExpandMacrosInOneValue)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMicrosecond);
