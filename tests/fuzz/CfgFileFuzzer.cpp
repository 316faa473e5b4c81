// libFuzzer target: CfgFile::load on arbitrary bytes, then macro expansion of every value it
// keeps. Expansion results are checked against a literal pass-by-pass expansion with
// tstrings::replace, and every expansion error against that same expansion never settling.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "CfgFile.h"
#include "ErrorHandling.h"
#include "tstrings.h"

namespace {

const CfgFile::Id<CfgFile::SectionNameTag> allSections[] = {
    SectionName::Application,       SectionName::JavaOptions,
    SectionName::AppCDSJavaOptions, SectionName::AppCDSGenerateCacheJavaOptions,
    SectionName::ArgOptions,
};

std::string cfgPath;

void removeCfg() {
    std::remove(cfgPath.c_str());
}

CfgFile::MacroMap bundleMacros(const std::string& root) {
    return {{"$APPDIR", root + "/Contents/app"},
            {"$BINDIR", root + "/Contents/MacOS"},
            {"$ROOTDIR", root}};
}

std::string lastValue(const CfgFile& cfg, const CfgFile::Id<CfgFile::PropertyNameTag>& property) {
    const CfgFile::PropertyMap& properties = cfg.getProperties(SectionName::Application);
    const CfgFile::PropertyMap::const_iterator it = properties.find(property);
    return it == properties.end() ? std::string() : CfgFile::asString(*it);
}

// The literal expansion, given up once it has produced refLimit bytes (tstrings::replace is
// quadratic in the number of occurrences, so the reference stays small).
const std::size_t refLimit = 16 * 1024;

bool referenceExpand(const std::string& value, const CfgFile::MacroMap& macros,
                     std::string& result) {
    std::string current = value;
    std::size_t work = 0;
    for (;;) {
        std::string next = current;
        for (const auto& macro : macros) {
            next = tstrings::replace(next, macro.first, macro.second);
        }
        if (next == current) {
            result = next;
            return true;
        }
        work += next.size() + 1;
        if (work > refLimit) {
            return false;
        }
        current.swap(next);
    }
}

void checkExpansion(const std::string& value, const CfgFile::MacroMap& macros) {
    CfgFile one;
    one.setPropertyValue(SectionName::Application, PropertyName::mainjar, {value});
    std::string expected;
    const bool settles = referenceExpand(value, macros, expected);
    try {
        const CfgFile expanded = one.expandMacros(macros);
        const std::string actual =
            CfgFile::asString(*expanded.getProperties(SectionName::Application).begin());
        if (settles && actual != expected) {
            std::fprintf(stderr, "expansion differs from the literal one\n");
            std::abort();
        }
    } catch (const OstrelErrorBase& error) {
        if (settles) {
            std::fprintf(stderr, "expansion failed but settles: %s\n", error.rawMessage());
            std::abort();
        }
    }
}

void checkAll(const CfgFile& cfg, const CfgFile::MacroMap& macros) {
    for (const auto& section : allSections) {
        for (const auto& property : cfg.getProperties(section)) {
            for (const std::string& value : property.second) {
                checkExpansion(value, macros);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    cfgPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/ostrel-fuzz-" +
              std::to_string(static_cast<long>(getpid())) + ".cfg";
    std::atexit(removeCfg);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(cfgPath.c_str(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) {
            std::abort();
        }
    }
    try {
        const CfgFile cfg = CfgFile::load(cfgPath);
        // What a launch does, with a bundle in an ordinary place...
        cfg.expandMacros(bundleMacros("/Applications/Name.app"));
        checkAll(cfg, bundleMacros("/Applications/Name.app"));
        // ...with the bundle root taken from the file, so that directory names holding macro
        // names are explored...
        checkAll(cfg, bundleMacros(lastValue(cfg, PropertyName::runtime)));
        // ...and with three replacement texts of the file's choosing.
        checkAll(cfg, {{"$APPDIR", lastValue(cfg, PropertyName::splash)},
                       {"$BINDIR", lastValue(cfg, PropertyName::mainmodule)},
                       {"$ROOTDIR", lastValue(cfg, PropertyName::runtime)}});
    } catch (const OstrelErrorBase&) {
        // The launcher's own errors (a missing ']', a runaway expansion) are expected results.
    }
    return 0;
}
