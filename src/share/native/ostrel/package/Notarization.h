#ifndef OSTREL_NOTARIZATION_H
#define OSTREL_NOTARIZATION_H

#include <iosfwd>
#include <string>
#include <vector>

namespace tool {

/// What `notarytool submit --wait` reported: the submission's id (its first "id:" line) and
/// its final status (the last "status:" line, "Accepted" when it passed); empty when missing.
struct NotarySubmission {
    std::string id;
    std::string status;

    static NotarySubmission read(const std::string& output);
};

/// The xcrun arguments that submit file with the keychain profile and wait for the result.
std::vector<std::string> notarySubmitArguments(const std::string& file, const std::string& profile);

/// The xcrun arguments that print the log of a submission.
std::vector<std::string> notaryLogArguments(const std::string& id, const std::string& profile);

/// The xcrun arguments that staple the ticket to a bundle or disk image.
std::vector<std::string> stapleArguments(const std::string& target);

/// Submits file with xcrun from PATH and waits. Returns the submission's id once it is
/// accepted. Throws std::runtime_error when notarytool fails ("xcrun notarytool submit ...
/// failed (exit status 1):" and its output), and for a submission that is not accepted:
/// "notarization of FILE: status Invalid (submission ID); notarytool's log:" and the log
/// that `notarytool log` prints.
std::string notarize(const std::string& file, const std::string& profile, std::ostream& progress);

/// Staples the notarization ticket to target with xcrun from PATH. Throws std::runtime_error
/// with stapler's output when it fails.
void staple(const std::string& target, std::ostream& progress);

} // namespace tool

#endif
