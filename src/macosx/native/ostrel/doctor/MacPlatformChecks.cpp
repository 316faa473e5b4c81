/*
 * Runs plutil and codesign on a bundle's Info.plist and launcher and turns their status and output
 * into entries in the caller's Diagnosis. The two checks do not depend on each other, and a plist
 * that plutil accepts adds no entry. The signing check goes from the signature to the hardened
 * runtime to the entitlements, and ends at the first stage that settles the result.
 */
#include "doctor/PlatformChecks.h"

#include "cli/Process.h"
#include "doctor/Diagnosis.h"

namespace tool {
namespace platform {

namespace {

std::string trimmed(const std::string& text) {
    const std::string::size_type begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return std::string();
    }
    // The count includes the last character kept: "  ab\n" has begin 2 and last 3, so 2 characters
    // are taken.
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

/// Whether the entitlements text (XML or codesign's own form) sets key to true.
bool entitled(const std::string& text, const std::string& key) {
    const std::string::size_type at = text.find(key);
    return at != std::string::npos && text.find("true", at + key.size()) != std::string::npos &&
           text.find("true", at + key.size()) < at + key.size() + 80;
}

} // namespace

void checkInfoPlistSyntax(const std::string& plistPath, Diagnosis& diagnosis) {
    const ProcessResult lint = Process("plutil").args({"-lint", plistPath}).run();
    if (!lint.succeeded()) {
        diagnosis.add(Severity::Error, "plutil -lint rejects Info.plist (" + lint.status() +
                                           "): " + trimmed(lint.out + lint.err));
    }
}

void checkSigning(const std::string& launcherPath, Diagnosis& diagnosis) {
    const ProcessResult info = Process("codesign").args({"-d", "--verbose=2", launcherPath}).run();
    if (!info.succeeded()) {
        // codesign's own message is preferred; the status stands in when it wrote nothing to
        // standard error.
        diagnosis.add(Severity::Note, "the launcher is not signed (codesign: " +
                                          trimmed(info.err.empty() ? info.status() : info.err) +
                                          ")");
        return;
    }
    // codesign -d writes its description to standard error.
    if ((info.err + info.out).find("(runtime)") == std::string::npos) {
        diagnosis.add(Severity::Note, "the launcher is signed without the hardened runtime");
        // Without the hardened runtime the JVM needs no entitlement to generate code, so the
        // entitlements are not read.
        return;
    }
    const ProcessResult entitlements =
        Process("codesign").args({"-d", "--entitlements", "-", launcherPath}).run();
    const std::string text = entitlements.out + entitlements.err;
    // Either entitlement is enough for the JVM.
    if (entitled(text, "com.apple.security.cs.allow-jit") ||
        entitled(text, "com.apple.security.cs.allow-unsigned-executable-memory")) {
        diagnosis.add(Severity::Note, "the launcher is signed with the hardened runtime, and its "
                                      "entitlements allow the JVM's code generation");
    } else {
        // This is the one signing result reported as an error, because such a launcher cannot
        // start the JVM.
        diagnosis.add(Severity::Error,
                      "the launcher is signed with the hardened runtime, but its entitlements do "
                      "not allow the JVM's code generation: the JVM cannot start; sign it with "
                      "the entitlement com.apple.security.cs.allow-jit");
    }
}

} // namespace platform
} // namespace tool
