/*
 * Checks in three passes what the JVM would start and adds each problem to the caller's Diagnosis:
 * properties repeated though one value counts, then the choice between module, class and jar, then
 * the paths. No pass stops a later one, so a configuration with nothing to start still has its
 * paths checked. Values come from cfg and line numbers from report, so both must describe the same
 * configuration. For the class path and the module path, pathEntries cuts the values into entries
 * and checkPath judges them one at a time.
 */
#include "doctor/StartReport.h"

#include <optional>
#include <utility>
#include <vector>

#include "FileUtils.h"
#include "cli/Quoted.h"
#include "config/CfgVocabulary.h"
#include "doctor/Diagnosis.h"

namespace tool {

namespace {

typedef CfgReport::PropertyId PropertyId;

// Only a leading '/' counts: "lib/a.jar" is relative, and so is an empty path.
bool isAbsolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

/// Each value split at ':', with the line of its value.
std::vector<std::pair<std::string, std::optional<std::int64_t>>> pathEntries(
    const CfgFile::PropertyMap& options, const PropertyId& property, const CfgReport& report) {
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> entries;
    const auto found = options.find(property);
    if (found == options.end()) {
        return entries;
    }
    // Every value of the property contributes, in order, and the index i ties an entry to the line
    // of its own value.
    for (std::size_t i = 0; i != found->second.size(); ++i) {
        const std::string& value = found->second[i];
        std::string::size_type begin = 0;
        for (;;) {
            const std::string::size_type end = value.find(FileUtils::pathSeparator, begin);
            // For the last piece end is npos, and npos - begin still covers all that remains.
            // "/a.jar::/b.jar" gives "/a.jar", an empty piece that is dropped, and "/b.jar".
            const std::string entry = value.substr(begin, end - begin);
            if (!entry.empty()) {
                entries.emplace_back(entry, report.lineOf(SectionName::Application, property, i));
            }
            if (end == std::string::npos) {
                break;
            }
            begin = end + 1;
        }
    }
    return entries;
}

// Gives at most one finding for a path. A relative path is a Warning whatever ifMissing says, and
// it is not looked up: the answer would depend on the doctor's own working directory, not the
// application's.
void checkPath(const std::string& path, const std::string& what, Severity ifMissing,
               const std::string& consequence, const std::optional<std::int64_t>& line,
               Diagnosis& d, bool wildcards = false) {
    if (!isAbsolute(path)) {
        d.add(Severity::Warning,
              what + " " + quoted(path) +
                  " is relative: it is resolved against the working "
                  "directory, which is / when macOS opens the bundle",
              line);
        return;
    }
    // A class path's "dir/*" names the jars of dir: it is there when dir is.
    const bool wildcard = wildcards && path.size() > 2 &&
                          path.compare(path.size() - 2, 2, "/*") == 0;
    if (!FileUtils::isFileExists(wildcard ? path.substr(0, path.size() - 1) : path)) {
        d.add(ifMissing, what + " " + quoted(path) + " does not exist" + consequence, line);
    }
}

} // namespace

void reportStart(const CfgFile& cfg, const CfgReport& report, Diagnosis& d) {
    const CfgFile::PropertyMap& app = cfg.getProperties(SectionName::Application);
    for (const PropertyId& property : cfg::properties()) {
        if (!cfg::isSingleValued(property)) {
            continue;
        }
        const auto found = app.find(property);
        // The finding points at the last line because that is the value that counts.
        if (found != app.end() && found->second.size() > 1) {
            d.add(Severity::Warning,
                  property.name() + " is given " + std::to_string(found->second.size()) +
                      " times: only the last one counts",
                  report.lastLineOf(SectionName::Application, property));
        }
    }

    // In the order of the JVM command line: the first one is what the JVM starts, and what
    // follows it reaches the application as arguments.
    struct Entry {
        PropertyId property;
        const char* what;
        // What the property puts on the command line: {"-jar", "/x.jar"} for a jar, the name alone
        // for a class. The value comes last, which the message below relies on when it takes
        // tokens.back().
        std::vector<std::string> tokens;
    };
    std::vector<Entry> starts;
    // A property that is not set adds nothing, so the size of starts tells how many compete.
    const auto add = [&](const PropertyId& property, const char* what, const char* option) {
        const auto found = app.find(property);
        if (found != app.end()) {
            Entry entry{property, what, {}};
            if (option) {
                entry.tokens.push_back(option);
            }
            entry.tokens.push_back(CfgFile::asString(*found));
            starts.push_back(entry);
        }
    };
    // The order of these three calls decides which entry becomes starts.front(), the one reported
    // as started.
    add(PropertyName::mainmodule, "module", "-m");
    add(PropertyName::mainclass, "class", nullptr);
    add(PropertyName::mainjar, "jar", "-jar");
    if (starts.empty()) {
        // The JVM takes the first application argument for what to start.
        const CfgFile::PropertyMap& argOptions = cfg.getProperties(SectionName::ArgOptions);
        const auto arguments = argOptions.find(PropertyName::arguments);
        std::string consequence = "the JVM prints its usage text and the launcher fails";
        if (arguments != argOptions.end() && !arguments->second.empty()) {
            const std::string& first = arguments->second.front();
            // An empty first argument compares unequal to "-" and so falls under the main class.
            consequence = "the JVM takes the first argument, " + quoted(first) + ", for " +
                          (first.compare(0, 1, "-") == 0 ? "one of its options" : "the main class");
        }
        d.add(Severity::Error, "nothing to start: [Application] has no app.mainclass, "
                               "app.mainjar or app.mainmodule, so " +
                                   consequence);
    } else if (starts.size() > 1) {
        // Collects the tokens of all entries but the first. With module m/M, class a.B and jar
        // /x.jar, the module starts and rest lists a.B, -jar and /x.jar.
        std::string rest;
        for (std::size_t i = 1; i != starts.size(); ++i) {
            for (const std::string& token : starts[i].tokens) {
                rest += (rest.empty() ? "" : ", ") + quoted(token);
            }
        }
        const Entry& first = starts.front();
        d.add(Severity::Warning,
              "more than one of app.mainmodule, app.mainclass and app.mainjar: the JVM starts " +
                  std::string(first.what) + " " + quoted(first.tokens.back()) + " from " +
                  first.property.name() +
                  ", the first of them on its command line, and the application gets " + rest +
                  " as its first arguments",
              report.lastLineOf(SectionName::Application, first.property));
    }

    for (const auto& entry : pathEntries(app, PropertyName::classpath, report)) {
        checkPath(entry.first, "class path entry", Severity::Warning, "", entry.second, d, true);
    }
    for (const auto& entry : pathEntries(app, PropertyName::modulepath, report)) {
        checkPath(entry.first, "module path entry", Severity::Warning, "", entry.second, d);
    }
    const auto jar = app.find(PropertyName::mainjar);
    if (jar != app.end()) {
        checkPath(CfgFile::asString(*jar), "main jar", Severity::Error,
                  ": the JVM stops with \"Error: Unable to access jarfile\"",
                  report.lastLineOf(SectionName::Application, PropertyName::mainjar), d);
    }
    // A missing image costs only the splash screen, hence a Warning where a missing main jar is an
    // Error.
    const auto splash = app.find(PropertyName::splash);
    if (splash != app.end()) {
        const std::string image = CfgFile::asString(*splash);
        if (!FileUtils::isFileExists(image)) {
            d.add(Severity::Warning,
                  "splash image " + quoted(image) +
                      " does not exist: the launcher leaves the splash screen out",
                  report.lastLineOf(SectionName::Application, PropertyName::splash));
        }
    }
}

} // namespace tool
