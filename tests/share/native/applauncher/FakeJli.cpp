// A stand-in for the Java runtime's launcher library: its JLI_Launch starts nothing, records
// every argument it receives and returns a chosen value; FakeJliRecord.h describes the record and
// the two variables that choose where it goes and what is returned.
//
// Plain C calls only: the library must unload on its last dlclose, which C++ objects with
// process-unique symbols would prevent.

#include "FakeJliRecord.h"
#include "JliLaunch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void printText(std::FILE* out, const char* name, const char* text) {
    if (text) {
        std::fprintf(out, "%s=[%s]\n", name, text);
    } else {
        std::fprintf(out, "%s=null\n", name);
    }
}

/// Pointer arrays from the launcher need not be aligned, so entries are read with memcpy.
const char* entry(const void* array, int index) {
    const char* value;
    std::memcpy(&value, static_cast<const char*>(array) + index * sizeof(value), sizeof(value));
    return value;
}

void printArray(std::FILE* out, const char* name, int count, const void* array) {
    if (!array) {
        std::fprintf(out, "%s=null\n", name);
        return;
    }
    char label[64];
    for (int i = 0; i <= count; ++i) {
        std::snprintf(label, sizeof(label), "%s[%d]", name, i);
        printText(out, label, entry(array, i));
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) int JLI_Launch(
    int argc, char** argv, int jargc, const char** jargv, int appclassc, const char** appclassv,
    const char* fullversion, const char* dotversion, const char* pname, const char* lname,
    unsigned char javaargs, unsigned char cpwildcard, unsigned char javaw, int ergo) {
    if (const char* recordPath = std::getenv(fakejli::recordVariable)) {
        if (std::FILE* out = std::fopen(recordPath, "a")) {
            std::fprintf(out, "argc=%d\n", argc);
            printArray(out, "argv", argc, argv);
            std::fprintf(out, "jargc=%d\n", jargc);
            printArray(out, "jargv", jargc, jargv);
            std::fprintf(out, "appclassc=%d\n", appclassc);
            printArray(out, "appclassv", appclassc, appclassv);
            printText(out, "fullversion", fullversion);
            printText(out, "dotversion", dotversion);
            printText(out, "pname", pname);
            printText(out, "lname", lname);
            std::fprintf(out, "javaargs=%d\n", javaargs);
            std::fprintf(out, "cpwildcard=%d\n", cpwildcard);
            std::fprintf(out, "javaw=%d\n", javaw);
            std::fprintf(out, "ergo=%d\n", ergo);
            std::fclose(out);
        }
    }
    const char* result = std::getenv(fakejli::resultVariable);
    return result ? std::atoi(result) : 0;
}
