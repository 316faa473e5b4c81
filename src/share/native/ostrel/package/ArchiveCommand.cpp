/*
 * Composes the argument vector for ditto or tar and runs nothing; a format other than Zip takes
 * the tar branch.
 */
#include "package/ArchiveCommand.h"

#include <filesystem>

namespace tool {

std::vector<std::string> archiveCommand(const std::string& bundle, PackageFormat format,
                                        const std::string& output) {
    if (format == PackageFormat::Zip) {
        return {"ditto", "-c", "-k", "--sequesterRsrc", "--keepParent", bundle, output};
    }
    // For /a/Demo.app this gives -C /a and Demo.app, so entries start at the bundle's name.
    const std::filesystem::path path(bundle);
    return {"tar",
            "--no-mac-metadata",
            "-czf",
            output,
            "-C",
            path.parent_path().string(),
            path.filename().string()};
}

} // namespace tool
