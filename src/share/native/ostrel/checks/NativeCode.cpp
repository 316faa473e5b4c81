/*
 * Finds the native code in an application's directory, both loose files and entries of jars, and
 * warns where it would not load or would not pass notarization on macOS. findNativeCode reads
 * headers and signatures into a list of NativeCode; the two checks take that list with the
 * launcher's header and do no file access of their own. Both compare with the launcher and return
 * nothing when it is not a Mach-O file. Jars that cannot be read become problems of the scan and
 * do not stop it.
 */
#include "checks/NativeCode.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include "formats/JarNatives.h"

namespace fs = std::filesystem;

namespace tool::checks {

namespace {

Problem warning(std::string message) {
    return Problem{Level::Warning, std::move(message), std::nullopt, std::nullopt};
}

bool isMachO(const BinaryHeader& header) {
    return header.format == BinaryHeader::Format::MachO ||
           header.format == BinaryHeader::Format::UniversalMachO;
}

std::string fileNameOf(const NativeCode& code) {
    // An entry is set only for code inside a jar. When the path has no '/', rfind gives npos, and
    // adding 1 wraps to 0, so the whole path is the name.
    const std::string& path = code.entry.empty() ? code.file : code.entry;
    return path.substr(path.rfind('/') + 1);
}

/// Where a Mac runs code of architecture, for messages.
std::string macOf(const std::string& architecture) {
    if (architecture == "arm64" || architecture == "arm64e") {
        return "a Mac with Apple silicon";
    }
    if (architecture == "x86-64") {
        return "an Intel Mac";
    }
    return "a Mac of " + architecture;
}

/// " for x86-64" when only some of a universal file's slices hold; "" when all do.
std::string slicesText(const NativeCode& code, const std::string& architectures) {
    // Compares with the text for all slices, made by the same function. If only the x86-64 slice
    // of a file for two architectures is unsigned, the texts differ and " for x86-64" is returned.
    return code.signature.slices.size() > 1 &&
                   architectures != code.signature.architecturesWhere(
                                        [](const CodeSignature::Slice&) { return true; })
               ? " for " + architectures
               : "";
}

} // namespace

NativeCodeScan findNativeCode(const std::string& appDir, const std::string& bundleRoot) {
    NativeCodeScan scan;
    std::vector<std::string> files;
    std::error_code error;
    // With an error code the iterator reports failure instead of throwing: an appDir that cannot
    // be opened gives an empty scan.
    fs::recursive_directory_iterator it(appDir, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        // symlink_status does not follow links, so a library that is also reachable through a link
        // is listed once, under its real name.
        if (fs::is_regular_file(it->symlink_status(ignored))) {
            files.push_back(it->path().string());
        }
    }
    // Directory order is unspecified; sorting makes the messages, and the copy named first in
    // them, the same on each run.
    std::sort(files.begin(), files.end());
    const fs::path top = fs::path(bundleRoot).parent_path();
    for (const std::string& file : files) {
        // Paths are shown from the bundle's own name on: with a root of "/out/Demo.app", they
        // start with "Demo.app/". The computation is purely textual, so appDir and bundleRoot must
        // both be absolute or both relative, or the result is empty.
        const std::string shown = fs::path(file).lexically_relative(top).string();
        if (fs::path(file).extension() == ".jar") {
            std::vector<jarNatives::Native> natives;
            try {
                natives = jarNatives::read(file);
            } catch (const std::runtime_error& e) {
                scan.problems.push_back(
                    warning("not looked for native code in " + shown + ": " + e.what()));
                continue;
            }
            for (jarNatives::Native& native : natives) {
                scan.code.push_back(NativeCode{file, native.entry, shown + "/" + native.entry,
                                               std::move(native.header),
                                               std::move(native.signature), native.examined});
            }
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        char first[8] = {};
        // A file of fewer than eight bytes fails the read and is passed over like any other that
        // is not Mach-O.
        if (!in.read(first, sizeof first) || !startsAsMachO(std::string(first, sizeof first))) {
            continue;
        }
        NativeCode code{file, "", shown, readBinaryHeader(in), {}, true};
        // Needs the header read just before, so the two reads cannot change places.
        code.signature = readCodeSignature(in, code.header);
        scan.code.push_back(std::move(code));
    }
    return scan;
}

// Judges copies of a library by file name, not one by one: applications often ship one file per
// architecture in different directories. With an x86-64 and an arm64 copy of libdemo.dylib, both
// are covered and nothing is reported.
std::vector<Problem> checkNativeArchitectures(const std::vector<NativeCode>& code,
                                              const BinaryHeader& launcher) {
    std::vector<Problem> problems;
    if (!isMachO(launcher)) {
        return problems;
    }
    // Each file name, its copies in order, and the architectures they cover together.
    std::vector<std::string> names;
    std::map<std::string, std::vector<const NativeCode*>> copies;
    std::map<std::string, std::set<std::string>> covered;
    for (const NativeCode& native : code) {
        const std::string name = fileNameOf(native);
        if (!copies.count(name)) {
            names.push_back(name);
        }
        copies[name].push_back(&native);
        for (const BinaryHeader::Slice& slice : native.header.slices) {
            covered[name].insert(slice.architecture);
        }
    }
    for (const std::string& name : names) {
        const NativeCode& first = *copies[name].front();
        // Each architecture of the launcher is looked at separately, so a universal launcher can
        // give two warnings for one name.
        for (const BinaryHeader::Slice& slice : launcher.slices) {
            if (covered[name].count(slice.architecture)) {
                continue;
            }
            // Leaves out the copy that the message names: of three copies, it says "as 2 other
            // copies are".
            const std::size_t others = copies[name].size() - 1;
            problems.push_back(warning(
                first.shown + " is " + first.header.describe() +
                (others == 0 ? ""
                             : " (as " + std::to_string(others) +
                                   (others == 1 ? " other copy is" : " other copies are") + ")") +
                ", and no " + name + " of the application has code for " + slice.architecture +
                ", which the launcher runs as: on " + macOf(slice.architecture) +
                ", loading it fails with UnsatisfiedLinkError"));
        }
    }
    return problems;
}

std::vector<Problem> checkNativeSignatures(const std::vector<NativeCode>& code,
                                           const BinaryHeader& launcher,
                                           const CodeSignature& launcherSignature) {
    using Kind = CodeSignature::Kind;
    std::vector<Problem> problems;
    if (!isMachO(launcher)) {
        return problems;
    }
    // True as soon as one slice of the launcher is signed with an identity; architecturesWhere
    // gives empty text when no slice matches.
    const bool identity = !launcherSignature
                               .architecturesWhere([](const CodeSignature::Slice& slice) {
                                   return slice.kind == Kind::Identity;
                               })
                               .empty();
    for (const NativeCode& native : code) {
        // Without an examined signature, the tests below would have nothing to judge, so this
        // warning stands alone for the file. The shift by 20 turns the limit from bytes into MiB.
        if (!native.examined) {
            problems.push_back(warning(native.shown + " is larger than " +
                                       std::to_string(jarNatives::examinedLimit >> 20) +
                                       " MiB: its signature is not examined"));
            continue;
        }
        const CodeSignature& signature = native.signature;
        // Slices of one universal file may be signed differently, so each kind is asked for
        // separately and one file can get several warnings.
        const auto of = [&](Kind kind) {
            return signature.architecturesWhere(
                [kind](const CodeSignature::Slice& slice) { return slice.kind == kind; });
        };
        const std::string none = of(Kind::None);
        const std::string damaged = of(Kind::Damaged);
        if (!none.empty()) {
            problems.push_back(warning(native.shown + " is not signed" + slicesText(native, none) +
                                       ": the notary service rejects the bundle (\"The binary "
                                       "is not signed.\"); ostrel bundle --sign signs it"));
        }
        if (!damaged.empty()) {
            problems.push_back(warning(native.shown + " has a code signature that cannot be read" +
                                       slicesText(native, damaged) +
                                       ": the notary service rejects the bundle; ostrel bundle "
                                       "--sign signs it again"));
        }
        // Missing and damaged signatures are reported for any Mach-O launcher. Ad hoc and untimed
        // ones count only beside a launcher that has an identity, since a bundle signed ad hoc
        // throughout is not one for the notary service.
        if (!identity) {
            continue;
        }
        const std::string adHoc = of(Kind::AdHoc);
        const std::string untimed =
            signature.architecturesWhere([](const CodeSignature::Slice& slice) {
                // Limited to identity signatures, so that an ad hoc slice, whose warning already
                // speaks of the timestamp, is not reported twice.
                return slice.kind == Kind::Identity && !slice.timestamped;
            });
        if (!adHoc.empty()) {
            problems.push_back(warning(
                native.shown + " is signed ad hoc" + slicesText(native, adHoc) +
                ", without an identity or a secure timestamp, while the launcher is signed with "
                "one: the notary service rejects the bundle (\"The binary is not signed with a "
                "valid Developer ID certificate.\", \"The signature does not include a secure "
                "timestamp.\"); ostrel bundle --sign signs it as the launcher"));
        }
        if (!untimed.empty()) {
            problems.push_back(warning(
                native.shown + " is signed without a secure timestamp" +
                slicesText(native, untimed) +
                ": the notary service rejects the bundle (\"The signature does not include a "
                "secure timestamp.\"); ostrel bundle --sign signs it again with one"));
        }
    }
    return problems;
}

} // namespace tool::checks
