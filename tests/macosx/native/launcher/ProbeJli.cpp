// A stand-in for the Java runtime's launcher library that shows what a launch looked like from
// inside JLI_Launch: the library search variable and the argument vector, and, on request, what
// happens when main is entered again while JLI_Launch runs, as the macOS runtime library does.
//
// OSTREL_PROBEJLI_RECORD names the file each call appends its record to:
//   call <depth>                      1 for the outermost call, 2 for a call from the re-entry
//   DYLD_LIBRARY_PATH=[<value>]       or DYLD_LIBRARY_PATH=null when unset
//   argv[<i>]=[<text>] ... argv[<argc>]=null
//   main returned <status>            after a re-entry, in the outer call's record
// OSTREL_PROBEJLI_REENTER, when "same-thread" or "new-thread", makes the outermost call enter
// the executable's main (found with dlsym(RTLD_DEFAULT, "main")) again with an argument vector
// of its own, on this thread or on a new one that it waits for. A nested call returns
// OSTREL_PROBEJLI_NESTED_RESULT (0 when unset); the outermost call returns 0.
//
// Plain C calls only, so that the library unloads on its last dlclose.

#include "JliLaunch.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

typedef int (*MainFunction)(int argc, char** argv);

int depth = 0;

void appendText(const char* line) {
    const char* recordPath = std::getenv("OSTREL_PROBEJLI_RECORD");
    if (!recordPath) {
        return;
    }
    if (std::FILE* out = std::fopen(recordPath, "a")) {
        std::fputs(line, out);
        std::fclose(out);
    }
}

void record(int argc, char** argv) {
    const char* recordPath = std::getenv("OSTREL_PROBEJLI_RECORD");
    if (!recordPath) {
        return;
    }
    std::FILE* out = std::fopen(recordPath, "a");
    if (!out) {
        return;
    }
    std::fprintf(out, "call %d\n", depth);
    if (const char* searchPath = std::getenv("DYLD_LIBRARY_PATH")) {
        std::fprintf(out, "DYLD_LIBRARY_PATH=[%s]\n", searchPath);
    } else {
        std::fprintf(out, "DYLD_LIBRARY_PATH=null\n");
    }
    // The launcher's pointer array need not be aligned.
    for (int i = 0; i <= argc; ++i) {
        const char* arg;
        std::memcpy(&arg, reinterpret_cast<const char*>(argv) + i * sizeof(arg), sizeof(arg));
        if (arg) {
            std::fprintf(out, "argv[%d]=[%s]\n", i, arg);
        } else {
            std::fprintf(out, "argv[%d]=null\n", i);
        }
    }
    std::fclose(out);
}

char secondName[] = "second-entry";
char secondArg[] = "ignored";
char secondPsn[] = "-psn_0_42";
char* secondArgv[] = {secondName, secondArg, secondPsn, nullptr};

int mainStatus = -1;

void* enterMain(void*) {
    MainFunction entry = reinterpret_cast<MainFunction>(::dlsym(RTLD_DEFAULT, "main"));
    mainStatus = entry ? entry(3, secondArgv) : -2;
    return nullptr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int JLI_Launch(
    int argc, char** argv, int, const char**, int, const char**, const char*, const char*,
    const char*, const char*, unsigned char, unsigned char, unsigned char, int) {
    ++depth;
    record(argc, argv);
    int result = 0;
    if (depth > 1) {
        const char* nested = std::getenv("OSTREL_PROBEJLI_NESTED_RESULT");
        result = nested ? std::atoi(nested) : 0;
    } else if (const char* reenter = std::getenv("OSTREL_PROBEJLI_REENTER")) {
        if (std::strcmp(reenter, "new-thread") == 0) {
            pthread_t thread;
            if (::pthread_create(&thread, nullptr, enterMain, nullptr) == 0) {
                ::pthread_join(thread, nullptr);
            } else {
                mainStatus = -3;
            }
        } else {
            enterMain(nullptr);
        }
        char line[64];
        std::snprintf(line, sizeof line, "main returned %d\n", mainStatus);
        appendText(line);
    }
    --depth;
    return result;
}
