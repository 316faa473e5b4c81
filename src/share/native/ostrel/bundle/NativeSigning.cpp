/*
 * Warns about the application's native code that the launcher cannot load, and signs native
 * libraries packed in jars. The launcher's binary header gives the architectures that the code
 * found by one scan is checked against, and the same scan result then feeds the signing. Signing
 * groups the entries by jar, refuses signed jars up front, then takes one jar at a time: extract,
 * codesign, write a new jar, rename it over the old. It has to run before the bundle itself is
 * signed, since it changes files that the bundle's signature covers.
 */
#include "bundle/NativeSigning.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <stdexcept>

#include "BundleLayout.h"
#include "bundle/Signing.h"
#include "cli/Interrupts.h"
#include "cli/Process.h"
#include "formats/JarNatives.h"

namespace fs = std::filesystem;

namespace tool {

void prepareNativeCode(BundleBuild& build) {
    // The launcher must already be in the staged bundle, because its header decides both whether
    // to scan and what to compare with.
    const std::string launcher =
        build.bundle() + "/" + BundleLayout::macosDir + "/" + build.options.name;
    std::ifstream in(launcher, std::ios::binary);
    const BinaryHeader header = readBinaryHeader(in);
    // A bundle for this system, not a Mac, has no Mac architecture to check.
    if (build.options.sign.empty() && header.format != BinaryHeader::Format::MachO &&
        header.format != BinaryHeader::Format::UniversalMachO) {
        return;
    }
    const checks::NativeCodeScan scan =
        checks::findNativeCode(build.bundle() + "/" + BundleLayout::appDir, build.bundle());
    // Findings of the scan itself come first, then the architecture mismatches; all of them are
    // written as warnings and none stops the build.
    for (const std::vector<checks::Problem>& problems :
         {scan.problems, checks::checkNativeArchitectures(scan.code, header)}) {
        for (const checks::Problem& problem : problems) {
            build.step("warning: " + problem.message);
        }
    }
    if (!build.options.sign.empty()) {
        signJarNatives(scan.code, build.bundle(), build.options.sign, build.staging,
                       *build.progress);
    }
}

void signJarNatives(const std::vector<checks::NativeCode>& code, const std::string& bundle,
                    const std::string& identity, const std::string& workDir,
                    std::ostream& progress) {
    // Each jar and its entries, in the order found.
    std::vector<std::string> jars;
    // Holds pointers into code, so that vector must stay unchanged until the function ends. The
    // map sorts by path, which is why jars keeps the order found separately.
    std::map<std::string, std::vector<const checks::NativeCode*>> entries;
    for (const checks::NativeCode& native : code) {
        // An empty entry means a file outside any jar; machOFiles finds those when the bundle is
        // signed.
        if (native.entry.empty()) {
            continue;
        }
        if (!entries.count(native.file)) {
            jars.push_back(native.file);
        }
        entries[native.file].push_back(&native);
    }
    if (jars.empty()) {
        return;
    }
    const fs::path top = fs::path(bundle).parent_path();
    // All jars are looked at before the first is touched, so a signed jar found last does not
    // leave earlier ones already rewritten.
    for (const std::string& jar : jars) {
        if (jarNatives::isSigned(jar)) {
            throw std::runtime_error(
                fs::path(jar).lexically_relative(top).string() +
                " is a signed jar (META-INF/*.SF) that holds native code: signing " +
                entries[jar].front()->entry +
                " would break the jar's signature, and the JVM refuses an entry whose digest "
                "does not match; remove the signature files META-INF/*.SF, *.RSA, *.DSA and "
                "*.EC from the jar before bundling");
        }
    }
    std::size_t count = 0;
    for (const auto& jar : entries) {
        count += jar.second.size();
    }
    progress << "signing " << count << " native " << (count == 1 ? "library" : "libraries")
             << " in " << jars.size() << (jars.size() == 1 ? " jar" : " jars") << " as " << identity
             << " and writing them back\n";
    const std::string natives = workDir + "/natives";
    for (std::size_t j = 0; j != jars.size(); ++j) {
        const std::string& jar = jars[j];
        // One directory per entry: codesign names the code after its file, which stays the
        // entry's own name.
        std::map<std::string, std::string> files;
        for (std::size_t e = 0; e != entries[jar].size(); ++e) {
            const checks::NativeCode& native = *entries[jar][e];
            // The second jar's first entry, lib/libfoo.dylib, goes to natives/1/0/libfoo.dylib, so
            // entries that share a file name in different directories do not overwrite each other.
            const std::string dir = natives + "/" + std::to_string(j) + "/" + std::to_string(e);
            fs::create_directories(dir);
            files[native.entry] = dir + "/" + fs::path(native.entry).filename().string();
        }
        jarNatives::extract(jar, files);
        for (const checks::NativeCode* native : entries[jar]) {
            std::vector<std::string> arguments = signingArguments(identity);
            arguments.push_back(files[native->entry]);
            Process("codesign").args(arguments).timeout(600).runChecked();
        }
        // Checked before the jar is written anew, while the one in the bundle is still as it was.
        interrupts::check();
        const fs::path path(jar);
        // For app/a.jar this is app/.a.jar.signed. Being in the same directory keeps the rename
        // within one file system, where it replaces the jar in one step.
        const std::string rewritten =
            (path.parent_path() / ("." + path.filename().string() + ".signed")).string();
        jarNatives::rewrite(jar, files, rewritten);
        std::error_code error;
        fs::rename(rewritten, jar, error);
        if (error) {
            // The text is taken first because the removal below reuses error and would overwrite
            // the reason.
            const std::string reason = error.message();
            fs::remove(rewritten, error);
            throw std::runtime_error("cannot rename " + rewritten + " to " + jar + ": " + reason);
        }
    }
}

} // namespace tool
