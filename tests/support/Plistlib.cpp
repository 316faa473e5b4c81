/*
 * Leaves the reading of property lists to python3, started through env because env searches PATH
 * and ChildProcess does not. Keys are sorted in the JSON, so equal dictionaries give equal text.
 */
#include "Plistlib.h"

#include "ChildProcess.h"
#include "TestSupport.h"

namespace testing_support {

namespace plistlib {

std::string unavailable() {
    const ProcessResult probe =
        ChildProcess("/usr/bin/env").args({"env", "python3", "-c", "import plistlib"}).run();
    return probe.exitStatus == 0
               ? std::string()
               : "no python3 with plistlib to read property lists with (" + describe(probe) + ")";
}

std::string asJson(const std::string& path) {
    const ProcessResult result =
        ChildProcess("/usr/bin/env")
            .args({"env", "python3", "-c",
                   "import json, plistlib, sys\n"
                   "print(json.dumps(plistlib.load(open(sys.argv[1], 'rb')), sort_keys=True))",
                   path})
            .run();
    if (result.exitStatus == 0) {
        return result.out;
    }
    const std::vector<std::string> errors = lines(result.err);
    // Python ends a traceback with the exception itself, so the last line is the one that tells
    // the cause.
    return "not read: " + (errors.empty() ? describe(result) : errors.back());
}

} // namespace plistlib

} // namespace testing_support
