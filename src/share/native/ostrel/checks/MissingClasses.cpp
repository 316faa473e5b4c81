/*
 * Compares the application's scanned class files with the packages of the runtime's lib/modules
 * image. MissingClasses::of reads the image first, and only when that succeeds has scanApplication
 * scan the class path and modules. missingClasses then works out the groups, while what could not
 * be looked at is told in notLooked and unscanned.
 */
#include "checks/MissingClasses.h"

#include <filesystem>
#include <set>

#include "formats/ClassFile.h"
#include "formats/Jimage.h"

namespace fs = std::filesystem;

namespace tool::checks {

using classFile::binaryName;

std::vector<ScannedFile> scanApplication(const std::vector<std::string>& classPath,
                                         const std::vector<ModuleFile>& modules, int release) {
    std::vector<ScannedFile> scanned;
    for (const std::string& path : classPath) {
        // The flag is true for whatever is on the class path; a module's file has it only when the
        // module is automatic.
        scanned.push_back({scanClasses(path, release), true});
    }
    for (const ModuleFile& module : modules) {
        scanned.push_back({scanClasses(module.files.path, release), module.automatic});
    }
    return scanned;
}

MissingClasses MissingClasses::of(const ApplicationFiles& files) {
    MissingClasses missing;
    const std::string image = files.app.runtimeHome + "/lib/modules";
    std::error_code error;
    // An empty runtimeHome is ruled out first, as image would then be "/lib/modules", a path of
    // the system and not of a runtime.
    if (files.app.runtimeHome.empty() || !fs::is_regular_file(image, error) ||
        (analysedFiles(files).empty() && files.modules.empty())) {
        return missing;
    }
    const Jimage runtime = Jimage::read(image);
    // A fault ends the look without a note, whereas an unknown layout below leaves its reason in
    // notLooked.
    if (!runtime.fault.empty()) {
        return missing;
    }
    if (!runtime.known) {
        missing.notLooked = "the runtime's lib/modules is of a layout that ostrel does not read, "
                            "or its index is larger than 64 MiB";
        return missing;
    }
    // One set for all modules: which module a package belongs to is not kept.
    std::set<std::string> packages;
    for (const auto& module : runtime.packages) {
        packages.insert(module.second.begin(), module.second.end());
    }
    const std::vector<ScannedFile> scanned =
        scanApplication(analysedFiles(files), files.modules, files.app.runtimeRelease);
    for (const ScannedFile& file : scanned) {
        const std::string shown = files.app.shown(file.scan.path);
        // Only notes are made here. A file with an error or unread classes stays in scanned, so
        // what was read of it still counts below. For three unread classes the note gives the
        // number and the first one's name.
        if (!file.scan.error.empty()) {
            missing.unscanned.push_back(file.scan.error);
        } else if (!file.scan.unread.empty()) {
            missing.unscanned.push_back(std::to_string(file.scan.unread.size()) +
                                        " class files of " + shown + " cannot be read (" +
                                        binaryName(file.scan.unread.front()) +
                                        (file.scan.unread.size() > 1 ? " among them" : "") + ")");
        }
    }
    missing.groups = missingClasses(packages, scanned);
    return missing;
}

} // namespace tool::checks
