/*
 * Collects findings in the order they are added and writes the whole diagnosis as JSON. The JSON
 * is put together by hand: jsonString supplies the quotes and escaping of the strings, while the
 * layout, commas and nulls are set here.
 */
#include "doctor/Diagnosis.h"

#include <algorithm>
#include <ostream>

#include "cli/Json.h"

namespace tool {

namespace {

// An absent value becomes a bare null, which a reader can tell from an empty string.
std::string jsonOrNull(const std::optional<std::string>& text) {
    return text ? jsonString(*text) : "null";
}

} // namespace

const char* severityName(Severity severity) {
    switch (severity) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    // Note is handled here, so the function returns a name for any value passed in.
    default: return "note";
    }
}

void Diagnosis::add(Severity severity, std::string message, std::optional<std::int64_t> line) {
    findings.push_back(Finding{severity, line, std::move(message)});
}

bool Diagnosis::hasError() const {
    return count(Severity::Error) != 0;
}

// Matches the severity exactly: errors are not included in the count of warnings.
std::size_t Diagnosis::count(Severity severity) const {
    return static_cast<std::size_t>(
        std::count_if(findings.begin(), findings.end(),
                      [severity](const Finding& f) { return f.severity == severity; }));
}

void Diagnosis::writeJson(std::ostream& out) const {
    out << "{\n  \"launcher\": " << jsonString(launcher)
        << ",\n  \"bundleRoot\": " << jsonString(bundleRoot)
        << ",\n  \"config\": " << jsonString(config)
        << ",\n  \"runtimeDir\": " << jsonOrNull(runtimeDir)
        << ",\n  \"jvmLibrary\": " << jsonOrNull(jvmLibrary) << ",\n  \"jvmArgs\": [";
    for (std::size_t i = 0; i != jvmArgs.size(); ++i) {
        // The separator goes before each element, so the last one has no trailing comma.
        out << (i ? ",\n    " : "\n    ") << jsonString(jvmArgs[i]);
    }
    // An empty list closes on the same line as "[]"; otherwise the bracket gets a line of its own.
    out << (jvmArgs.empty() ? "]" : "\n  ]")
        << ",\n  \"libraryPathVariable\": {\"name\": " << jsonString(libraryPathName)
        << ", \"value\": " << jsonOrNull(libraryPathValue) << "},\n  \"findings\": [";
    for (std::size_t i = 0; i != findings.size(); ++i) {
        const Finding& f = findings[i];
        // The severity names need no escaping, so they are quoted directly. The line is written as
        // a number, not a string.
        out << (i ? ",\n    " : "\n    ") << "{\"severity\": \"" << severityName(f.severity)
            << "\", \"line\": " << (f.line ? std::to_string(*f.line) : "null")
            << ", \"message\": " << jsonString(f.message) << "}";
    }
    out << (findings.empty() ? "]" : "\n  ]") << "\n}\n";
}

} // namespace tool
