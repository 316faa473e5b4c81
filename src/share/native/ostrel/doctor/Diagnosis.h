#ifndef OSTREL_DIAGNOSIS_H
#define OSTREL_DIAGNOSIS_H

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tool {

/// Error: the start will fail or misbehave. Warning: probably not what was meant. Note: for
/// the record.
enum class Severity { Error, Warning, Note };

/// "error", "warning", "note".
const char* severityName(Severity severity);

struct Finding {
    Severity severity;
    std::optional<std::int64_t> line; ///< of the configuration file; none when not tied to one
    std::string message;
};

/// What `ostrel doctor` found out about a bundle: how the launcher would start it, and the
/// findings in the order they were made.
struct Diagnosis {
    std::string launcher;
    std::string bundleRoot;
    std::string config;
    std::optional<std::string> runtimeDir; ///< none when the configuration could not be read
    std::optional<std::string> jvmLibrary; ///< none when no candidate exists
    std::vector<std::string> jvmArgs;      ///< as handed to JLI_Launch
    std::string libraryPathName;
    std::optional<std::string> libraryPathValue;
    std::vector<Finding> findings;

    void add(Severity severity, std::string message,
             std::optional<std::int64_t> line = std::nullopt);
    bool hasError() const;
    std::size_t count(Severity severity) const;

    /// One JSON object: launcher, bundleRoot, config, runtimeDir, jvmLibrary, jvmArgs,
    /// libraryPathVariable {name, value}, findings [{severity, line, message}], then a newline.
    void writeJson(std::ostream& out) const;
};

} // namespace tool

#endif
