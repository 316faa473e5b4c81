// Makes the start-up cache of an assembled bundle with the code `ostrel bundle --startup-cache`
// runs, for bench/run: ostrel-bench-startup-cache BUNDLE NAME [TRAINING-ARG]...
#include <iostream>
#include <stdexcept>

#include "StartupCache.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: ostrel-bench-startup-cache BUNDLE NAME [TRAINING-ARG]...\n";
        return 2;
    }
    tool::startupCache::Training training;
    training.args.assign(argv + 3, argv + argc);
    try {
        tool::startupCache::make(argv[1], argv[2], training, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "ostrel-bench-startup-cache: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
