/*
 * Drives notarytool and stapler through xcrun and turns their text output into a result or an
 * error. notarize submits the file, parses standard output into an id and a status, and fetches
 * the log by that id when the submission was not accepted. Stapling is a separate step for the
 * caller, after notarize has returned. The argument builders leave out xcrun itself, which is
 * named where the process is made.
 */
#include "package/Notarization.h"

#include <filesystem>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "cli/Process.h"

namespace tool {

namespace {

/// The value of a "  key: value" line, or nothing when line is not one.
bool valueOf(const std::string& line, const std::string& key, std::string& value) {
    const std::string::size_type start = line.find_first_not_of(" \t");
    // The key must be followed directly by a colon and a space, hence the 2. For the key "id" and
    // the line "  id: 42", start is 2, four characters are compared and the value is "42".
    if (start == std::string::npos || line.compare(start, key.size() + 2, key + ": ") != 0) {
        return false;
    }
    value = line.substr(start + key.size() + 2);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) {
        value.pop_back();
    }
    // A line with a blank value counts as no match, but value has been overwritten by then: use it
    // only after true.
    return !value.empty();
}

std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

/// Output for a message: standard error, else standard output, without the last line end.
std::string outputOf(const ProcessResult& result) {
    std::string text = result.err.empty() ? result.out : result.err;
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

} // namespace

NotarySubmission NotarySubmission::read(const std::string& output) {
    NotarySubmission submission;
    std::istringstream lines(output);
    std::string line;
    std::string value;
    while (std::getline(lines, line)) {
        // The first id wins, as the test is skipped once one is stored. The status has no such
        // guard, so the last one stands: "In Progress" followed by "Accepted" leaves "Accepted".
        if (submission.id.empty() && valueOf(line, "id", value)) {
            submission.id = value;
        } else if (valueOf(line, "status", value)) {
            submission.status = value;
        }
    }
    return submission;
}

std::vector<std::string> notarySubmitArguments(const std::string& file,
                                               const std::string& profile) {
    return {"notarytool", "submit", file, "--keychain-profile", profile, "--wait"};
}

std::vector<std::string> notaryLogArguments(const std::string& id, const std::string& profile) {
    return {"notarytool", "log", id, "--keychain-profile", profile};
}

std::vector<std::string> stapleArguments(const std::string& target) {
    return {"stapler", "staple", target};
}

std::string notarize(const std::string& file, const std::string& profile, std::ostream& progress) {
    progress << "submitting " << fileName(file) << " to the notary service with the keychain "
             << "profile " << profile << " and waiting for the result\n";
    // The service answers within minutes, rarely hours.
    const Process submit =
        Process("xcrun").args(notarySubmitArguments(file, profile)).timeout(6 * 3600);
    const ProcessResult result = submit.run();
    // Parsed before the exit status is looked at, because a failed run may still have printed an
    // id whose log explains it.
    const NotarySubmission submission = NotarySubmission::read(result.out);
    if (result.succeeded() && submission.status == "Accepted") {
        progress << "notarized " << fileName(file) << ": submission " << submission.id
                 << " accepted\n";
        return submission.id;
    }
    // Without an id there is no log to ask for, and without a status no verdict to report, so the
    // message carries the tool's own output.
    if (submission.id.empty() || submission.status.empty()) {
        throw std::runtime_error(submit.commandLine() + " failed (" + result.status() + ")" +
                                 (outputOf(result).empty() ? "" : ":\n" + outputOf(result)));
    }
    // Whatever the exit status, a submission that was not accepted is explained by its log.
    const Process log =
        Process("xcrun").args(notaryLogArguments(submission.id, profile)).timeout(600);
    // Uses run and tests the result itself, so that a log command that exits with failure is added
    // to the message and does not replace the rejection.
    const ProcessResult logged = log.run();
    throw std::runtime_error(
        "notarization of " + fileName(file) + ": status " + submission.status + " (submission " +
        submission.id + "); " +
        (logged.succeeded() ? "notarytool's log:\n" + outputOf(logged)
                            : log.commandLine() + " failed (" + logged.status() + ")" +
                                  (outputOf(logged).empty() ? "" : ":\n" + outputOf(logged))));
}

void staple(const std::string& target, std::ostream& progress) {
    progress << "stapling the notarization ticket to " << fileName(target) << "\n";
    Process("xcrun").args(stapleArguments(target)).timeout(600).runChecked();
}

} // namespace tool
