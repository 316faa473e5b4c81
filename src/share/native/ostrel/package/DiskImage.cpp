/*
 * Makes a compressed disk image of a bundle, and signs one, by running ditto, hdiutil and codesign
 * as child processes. The command lines are built by functions that run nothing, apart from those
 * that run them. Making comes first: a folder is filled with a link and a copy of the bundle, then
 * turned into the image, which signing changes in place.
 */
#include "package/DiskImage.h"

#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "cli/Process.h"

namespace fs = std::filesystem;

namespace tool {

std::vector<std::vector<std::string>> diskImageCommands(const std::string& bundle,
                                                        const std::string& name,
                                                        const std::string& folder,
                                                        const std::string& output) {
    // The order matters twice: hdiutil images what ditto has put into the folder, and
    // makeDiskImage takes the commands by index, 0 for the copy and 1 for the image.
    return {
        {"ditto", bundle, folder + "/" + name + ".app"},
        {"hdiutil", "create", "-volname", name, "-srcfolder", folder, "-format", "UDZO", output},
    };
}

std::vector<std::vector<std::string>> diskImageSigningArguments(const std::string& image,
                                                                const std::string& identity) {
    // --force replaces a signature the image already has, where codesign would otherwise refuse.
    return {{"--force", "--timestamp", "--sign", identity, image}, {"--verify", "--strict", image}};
}

void signDiskImage(const std::string& image, const std::string& identity, std::ostream& progress) {
    progress << "signing the disk image " << fs::path(image).filename().string() << " as "
             << identity << " with codesign\n";
    // A failing step throws, so verification runs only after signing has succeeded.
    for (const std::vector<std::string>& arguments : diskImageSigningArguments(image, identity)) {
        Process("codesign").args(arguments).timeout(600).runChecked();
    }
}

void makeDiskImage(const std::string& bundle, const std::string& name, const std::string& workDir,
                   const std::string& output, std::ostream& progress) {
    const std::string folder = workDir + "/image";
    std::error_code error;
    fs::create_directory(folder, error);
    if (!error) {
        // Shares error with the step before, so the one check below covers both the folder and the
        // link.
        fs::create_directory_symlink("/Applications", folder + "/Applications", error);
    }
    if (error) {
        throw std::runtime_error("cannot make the disk image's folder " + folder + ": " +
                                 error.message());
    }
    const std::vector<std::vector<std::string>> commands =
        diskImageCommands(bundle, name, folder, output);
    progress << "copying " << name << ".app into the disk image's folder with ditto\n";
    Process(commands[0][0])
        .args({commands[0].begin() + 1, commands[0].end()})
        .timeout(3600)
        .runChecked();
    progress << "making the disk image " << fs::path(output).filename().string()
             << " with hdiutil\n";
    Process(commands[1][0])
        .args({commands[1].begin() + 1, commands[1].end()})
        .timeout(3600)
        .runChecked();
}

} // namespace tool
