/*
 * Signs a finished application bundle by running codesign once for each piece of code and once
 * more to verify. signBundle drives it: it settles the entitlements file, collects native code
 * with machOFiles, which asks isMachO about each regular file, and runs the commands that
 * signingCommands lays out. The order is essential, because the signature of the bundle covers the
 * code nested in it, so changing or signing an inner file afterwards would invalidate the outer
 * one.
 */
#include "bundle/Signing.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>

#include "BundleLayout.h"
#include "cli/Process.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

// The part common to every signing command; callers append further options and then the path,
// which has to come last.
std::vector<std::string> signing(const std::string& identity) {
    return {"--force", "--timestamp", "--options", "runtime", "--sign", identity};
}

} // namespace

std::string defaultEntitlements() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
           "\t<key>com.apple.security.cs.allow-jit</key>\n\t<true/>\n"
           "\t<key>com.apple.security.cs.allow-unsigned-executable-memory</key>\n\t<true/>\n"
           "</dict>\n</plist>\n";
}

// Judges by content, not by name or permissions. A file that cannot be opened or is shorter than
// eight bytes counts as not Mach-O.
bool isMachO(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char bytes[8] = {};
    if (!file.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
        return false;
    }
    // Reads four bytes as a big-endian number whatever the host, so little-endian Mach-O files
    // show up below as the byte-reversed constants.
    const auto word = [&bytes](int at) {
        return (static_cast<unsigned long>(bytes[at]) << 24) |
               (static_cast<unsigned long>(bytes[at + 1]) << 16) |
               (static_cast<unsigned long>(bytes[at + 2]) << 8) | bytes[at + 3];
    };
    const unsigned long big = word(0);
    switch (big) {
    case 0xfeedfaceUL:
    case 0xfeedfacfUL:
    case 0xcefaedfeUL:
    case 0xcffaedfeUL: return true;
    case 0xcafebabeUL: {
        // A universal binary counts its architectures here; a class file has its version,
        // 45 or more.
        const unsigned long count = word(4);
        // Bytes 4 to 7 of a universal binary for two architectures give 2, which passes; a Java 17
        // class file has 0 and 61 there, read as 61, which does not.
        return count > 0 && count < 45;
    }
    default: return false;
    }
}

std::vector<std::string> machOFiles(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code error;
    // A missing directory gives an empty list, so a bundle without one of the two code directories
    // is no error.
    if (!fs::is_directory(dir, error)) {
        return files;
    }
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        // is_regular_file follows links, so the separate link test is what keeps a linked library
        // from being listed in addition to its target.
        if (it->is_regular_file(error) && !it->is_symlink(error) && isMachO(it->path())) {
            files.push_back(it->path().string());
        }
    }
    if (error) {
        throw std::runtime_error("cannot list " + dir + ": " + error.message());
    }
    // Directory order is unspecified; sorting makes the sequence of commands repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::vector<std::string>> signingCommands(const std::string& bundle,
                                                      const std::string& name,
                                                      const std::string& identity,
                                                      const std::string& entitlements,
                                                      const std::vector<std::string>& runtimeCode) {
    std::vector<std::vector<std::string>> commands;
    for (const std::string& file : runtimeCode) {
        std::vector<std::string> command = signing(identity);
        command.push_back(file);
        commands.push_back(command);
    }
    // The launcher precedes the bundle that contains it. Only these two get the entitlements; the
    // files before them are signed without any.
    for (const std::string& target : {bundle + "/" + BundleLayout::macosDir + "/" + name, bundle}) {
        std::vector<std::string> command = signing(identity);
        command.push_back("--entitlements");
        command.push_back(entitlements);
        command.push_back(target);
        commands.push_back(command);
    }
    commands.push_back({"--verify", "--strict", bundle});
    return commands;
}

void signBundle(const std::string& bundle, const std::string& name, const std::string& identity,
                const std::string& entitlements, const std::string& workDir,
                std::ostream& progress) {
    std::string entitlementsFile = entitlements;
    if (entitlementsFile.empty()) {
        entitlementsFile = workDir + "/entitlements.plist";
        std::ofstream file(entitlementsFile, std::ios::binary | std::ios::trunc);
        file << defaultEntitlements();
        // Closing flushes the buffer, so the test after it also catches a write that fails late,
        // such as on a full disk.
        file.close();
        if (!file) {
            throw std::runtime_error("cannot write " + entitlementsFile);
        }
    }
    // Native libraries of the application are nested code as well: unsigned, they fail
    // notarisation.
    std::vector<std::string> code = machOFiles(bundle + "/" + BundleLayout::runtimeDir);
    const std::vector<std::string> appCode = machOFiles(bundle + "/" + BundleLayout::appDir);
    code.insert(code.end(), appCode.begin(), appCode.end());
    progress << "signing " << code.size() << " files of the runtime and the application, the "
             << "launcher and the bundle as " << identity << "\n";
    // Runs in the order given, and a failure ends the loop, so the final verification is reached
    // only when every signature was made.
    for (const std::vector<std::string>& arguments :
         signingCommands(bundle, name, identity, entitlementsFile, code)) {
        Process("codesign").args(arguments).timeout(600).runChecked();
    }
}

} // namespace tool
