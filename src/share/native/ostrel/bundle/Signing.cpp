/*
 * Signs a bundle's native code from the inside out by running codesign once per file. Signing
 * first settles the entitlement files, then collects the Mach-O files of the runtime and the
 * application in signing order, turns them into argument vectors and runs these one after another.
 * Building the commands is separate from running them, so the order can be examined without
 * codesign. The order matters: a signature covers the nested code, so anything changed after its
 * container is signed breaks that container's signature.
 */
#include "bundle/Signing.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>

#include "BundleLayout.h"
#include "cli/Process.h"
#include "formats/BinaryHeader.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

/// A property list that sets each of keys to true.
std::string entitlementsOf(const std::vector<const char*>& keys) {
    // Keys are put in as they are, without XML escaping, so they must not hold characters such as
    // '<' or '&'.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n<dict>\n";
    for (const char* key : keys) {
        text += std::string("\t<key>") + key + "</key>\n\t<true/>\n";
    }
    return text + "</dict>\n</plist>\n";
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closed before the test, so that a failure to flush the last buffered bytes, as on a full
    // disk, is seen too.
    file.close();
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

/// Whether a slice of the Mach-O file at path is an executable.
bool isProgram(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const BinaryHeader header = readBinaryHeader(in);
    // A universal binary has one slice per architecture and one executable slice is enough; a
    // header without slices gives false.
    return std::any_of(header.slices.begin(), header.slices.end(),
                       [](const BinaryHeader::Slice& slice) {
                           return slice.kind == BinaryHeader::Kind::Executable;
                       });
}

} // namespace

std::string defaultEntitlements() {
    return entitlementsOf({"com.apple.security.cs.allow-jit",
                           "com.apple.security.cs.allow-unsigned-executable-memory"});
}

std::string jvmEntitlements() {
    return entitlementsOf({"com.apple.security.cs.allow-jit",
                           "com.apple.security.cs.allow-unsigned-executable-memory",
                           "com.apple.security.cs.disable-library-validation"});
}

std::vector<std::string> signingArguments(const std::string& identity) {
    // With --force a signature the code already carries is replaced instead of being an error. The
    // runtime option turns on the hardened runtime, which notarisation asks for along with a
    // secure timestamp. Callers append further options and then the path.
    return {"--force", "--timestamp", "--options", "runtime", "--sign", identity};
}

bool isMachO(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char first[8] = {};
    // A file shorter than eight bytes, or one that cannot be opened, fails the read and counts as
    // not Mach-O.
    return file.read(first, sizeof first) && startsAsMachO(std::string(first, sizeof first));
}

std::vector<std::string> machOFiles(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code error;
    // A missing directory gives an empty list, not an error, so a bundle without that part simply
    // has nothing to sign there.
    if (!fs::is_directory(dir, error)) {
        return files;
    }
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        // is_regular_file follows links, so the symlink test is needed to keep a linked library
        // from being listed a second time under the link's name.
        if (it->is_regular_file(error) && !it->is_symlink(error) && isMachO(it->path())) {
            files.push_back(it->path().string());
        }
    }
    if (error) {
        throw std::runtime_error("cannot list " + dir + ": " + error.message());
    }
    // Directory iteration has no fixed order; sorting makes the sequence of commands the same on
    // each run.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::vector<std::string>> signingCommands(const std::string& bundle,
                                                      const std::string& name,
                                                      const std::string& identity,
                                                      const std::string& entitlements,
                                                      const std::string& jvmEntitlements,
                                                      const std::vector<NestedCode>& code) {
    // Two nested files give five commands: one for each of them, one for the launcher, one for the
    // bundle and the final verification.
    std::vector<std::vector<std::string>> commands;
    for (const NestedCode& nested : code) {
        std::vector<std::string> command = signingArguments(identity);
        if (nested.program) {
            command.push_back("--entitlements");
            command.push_back(jvmEntitlements);
        }
        command.push_back(nested.path);
        commands.push_back(command);
    }
    // The launcher precedes the bundle because the bundle's signature seals its contents.
    for (const std::string& target : {bundle + "/" + BundleLayout::macosDir + "/" + name, bundle}) {
        std::vector<std::string> command = signingArguments(identity);
        command.push_back("--entitlements");
        command.push_back(entitlements);
        command.push_back(target);
        commands.push_back(command);
    }
    commands.push_back({"--verify", "--deep", "--strict", bundle});
    return commands;
}

void signBundle(const std::string& bundle, const std::string& name, const std::string& identity,
                const std::string& entitlements, const std::string& workDir,
                std::ostream& progress) {
    std::string entitlementsFile = entitlements;
    if (entitlementsFile.empty()) {
        entitlementsFile = workDir + "/entitlements.plist";
        writeFile(entitlementsFile, defaultEntitlements());
    }
    const std::string jvmFile = workDir + "/jvm-entitlements.plist";
    // Written even when the caller names an entitlements file, since that one applies to the
    // launcher and the bundle, not to the runtime's programs.
    writeFile(jvmFile, jvmEntitlements());
    // Inside out: what a program of the runtime loads is signed before it.
    std::vector<NestedCode> code;
    // Path order alone would put bin/java before lib/libjvm.dylib; collecting programs apart lets
    // them be appended after the libraries, with path order kept within both groups.
    std::vector<NestedCode> programs;
    for (const std::string& file : machOFiles(bundle + "/" + BundleLayout::runtimeDir)) {
        const bool program = isProgram(file);
        (program ? programs : code).push_back({file, program});
    }
    code.insert(code.end(), programs.begin(), programs.end());
    // Native libraries of the application are nested code as well: unsigned, they fail
    // notarisation.
    for (const std::string& file : machOFiles(bundle + "/" + BundleLayout::appDir)) {
        // Marked as no program whatever its kind, so it is signed without entitlements.
        code.push_back({file, false});
    }
    progress << "signing " << code.size() << " files of the runtime and the application ("
             << programs.size() << (programs.size() == 1 ? " program" : " programs")
             << " with the JVM's entitlements), the launcher and the bundle as " << identity
             << "\n";
    for (const std::vector<std::string>& arguments :
         signingCommands(bundle, name, identity, entitlementsFile, jvmFile, code)) {
        Process("codesign").args(arguments).timeout(600).runChecked();
    }
}

} // namespace tool
