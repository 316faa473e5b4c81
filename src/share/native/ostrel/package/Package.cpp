/*
 * Turns a bundle into a zip, tar.gz or disk image in two stages. planPackage checks the options
 * against the file system and settles absolute paths without writing anything; buildPackage then
 * writes to a staged path, signs, notarizes and staples as asked, and commits at the end. Failures
 * leave either stage as exceptions, so no later step runs on the result of a failed one.
 */
#include "package/Package.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "cli/Command.h"
#include "cli/FileTree.h"
#include "cli/MadeDirectories.h"
#include "cli/Process.h"
#include "cli/Quoted.h"
#include "cli/Staging.h"
#include "package/DiskImage.h"
#include "package/Notarization.h"
#include "package/PackageContents.h"
#include "package/PackageHost.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

/// What is packaged, and where: paths absolute.
struct PackagePlan {
    std::string bundle; ///< links resolved
    std::string name;   ///< NAME of NAME.app
    // Absolute and normalized but with its links kept, and without a trailing slash unless it is
    // the root.
    std::string dest;
    std::string output; ///< dest/NAME.EXT
};

// Checks in an order where later steps rely on earlier ones: the bundle is resolved first, then
// its launcher and contents are checked, and last the destination, which defaults to the folder of
// the resolved bundle.
PackagePlan planPackage(const PackageOptions& options) {
    std::error_code error;
    if (!fs::exists(options.bundle, error)) {
        throw UsageError("'" + options.bundle + "' does not exist");
    }
    PackagePlan plan;
    fs::path bundle = fs::canonical(options.bundle, error);
    // The launcher in it, or a link to either, as ostrel doctor takes them.
    std::string launcher;
    if (!error && fs::is_regular_file(bundle, error) &&
        bundle.parent_path().filename() == "MacOS" &&
        bundle.parent_path().parent_path().filename() == "Contents") {
        launcher = bundle.string();
        // Three levels up: /x/Foo.app/Contents/MacOS/Foo gives /x/Foo.app.
        bundle = bundle.parent_path().parent_path().parent_path();
    }
    const std::string file = bundle.filename().string();
    // error still holds the outcome of canonical here and is tested before is_directory overwrites
    // it. The size test comes before compare, whose start would otherwise wrap below zero, and
    // also refuses a bare ".app", which leaves no name.
    if (error || !fs::is_directory(bundle, error) || file.size() <= 4 ||
        file.compare(file.size() - 4, 4, ".app") != 0) {
        throw UsageError("not a bundle: '" + options.bundle + "' is no directory named NAME.app");
    }
    plan.bundle = bundle.string();
    plan.name = file.substr(0, file.size() - 4);
    // Empty when the bundle itself was given; a launcher given directly is kept and checked as it
    // is.
    if (launcher.empty()) {
        launcher = plan.bundle + "/Contents/MacOS/" + plan.name;
    }
    if (!fs::is_regular_file(launcher, error)) {
        throw UsageError("not a bundle: '" + options.bundle + "' has no launcher Contents/MacOS/" +
                         plan.name + " (make it with ostrel bundle)");
    }
    if (findProgram(launcher, "").empty()) {
        throw UsageError("the launcher " + tool::quoted(launcher) +
                         " is not executable: make it so with chmod +x " + tool::quoted(launcher));
    }
    checkPackageContents(plan.bundle);

    const std::string dest = options.dest.empty() ? bundle.parent_path().string() : options.dest;
    const std::string obstacle = MadeDirectories::obstacle(dest);
    if (!obstacle.empty()) {
        throw UsageError("--dest '" + dest + "' cannot be used: " + obstacle);
    }
    // The real path of what exists of it: a destination in the bundle would archive itself.
    fs::path real = fs::absolute(dest, error).lexically_normal();
    fs::path rest;
    // Moves missing trailing parts into rest, because canonical needs a path that exists: for
    // /out/new/sub with only /out present, real ends as /out and rest as new/sub. The root has no
    // relative path, which ends the loop.
    while (!fs::exists(real, error) && real.has_relative_path()) {
        rest = real.filename() / rest;
        real = real.parent_path();
    }
    // Links are resolved on this side too, since bundle is already canonical and a linked
    // destination would otherwise not compare as within it.
    real = fs::canonical(real, error) / rest;
    if (fileTree::isWithin(real, bundle)) {
        throw UsageError("--dest '" + dest + "' is inside the bundle: give another --dest");
    }
    plan.dest = fs::absolute(dest, error).lexically_normal().string();
    // Normalizing keeps a final slash, so "/out/" becomes "/out" here; the size test spares "/".
    while (plan.dest.size() > 1 && plan.dest.back() == '/') {
        plan.dest.pop_back();
    }
    plan.output = plan.dest + "/" + plan.name + "." + formatName(options.format);
    // Looks at the entry itself without following a link, so a dangling link counts as existing
    // and needs --force too.
    const fs::file_status existing = fs::symlink_status(plan.output, error);
    if (fs::is_directory(existing)) {
        throw UsageError("'" + plan.output + "' is a directory: remove it or give another --dest");
    }
    if (fs::exists(existing) && !options.force) {
        throw UsageError("'" + plan.output + "' exists: add --force to replace it");
    }
    return plan;
}

void archive(const PackagePlan& plan, PackageFormat format, const std::string& output,
             std::ostream& progress) {
    progress << "archiving " << plan.bundle << " as " << fs::path(output).filename().string()
             << "\n";
    writeArchive(plan.bundle, format, output);
}

} // namespace

std::string buildPackage(const PackageOptions& options, std::ostream& progress) {
    const PackagePlan plan = planPackage(options);
    Staging staging(plan.output, "package", progress);
    staging.open({".zip", ".tar.gz", ".dmg"});
    // The steps below write the package here and not to plan.output, which is named again only
    // when the path is returned.
    const std::string staged = staging.output();
    const bool notarized = !options.notarize.empty();

    if (options.format == PackageFormat::DiskImage) {
        makeDiskImage(plan.bundle, plan.name, staging.directory(), staged, progress);
        // Signed before it is submitted: the ticket names the image as signed, and signing it
        // after stapling would change what the ticket names.
        if (!options.sign.empty()) {
            signDiskImage(staged, options.sign, progress);
        }
        if (notarized) {
            // Throws unless the submission is accepted, so the staple that follows has a ticket to
            // attach.
            notarize(staged, options.notarize, progress);
            staple(staged, progress);
        }
    } else {
        if (notarized) {
            // The service takes zip archives (and disk images), and the ticket is stapled to
            // the bundle, which is then archived with it.
            const std::string submitted = staging.directory() + "/submitted";
            // A folder of its own keeps the submitted zip apart from the staged package.
            std::error_code error;
            fs::create_directory(submitted, error);
            if (error) {
                throw std::runtime_error("cannot create " + submitted + ": " + error.message());
            }
            archive(plan, PackageFormat::Zip, submitted + "/" + plan.name + ".zip", progress);
            notarize(submitted + "/" + plan.name + ".zip", options.notarize, progress);
            staple(plan.bundle, progress);
        }
        // Made afresh even when the format is zip: the submitted one was archived before the
        // ticket was stapled and so lacks it.
        archive(plan, options.format, staged, progress);
    }
    // Comes last so that what is put in place is already signed and stapled.
    staging.commit(options.force);
    return plan.output;
}

} // namespace tool
