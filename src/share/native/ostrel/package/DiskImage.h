#ifndef OSTREL_DISKIMAGE_H
#define OSTREL_DISKIMAGE_H

#include <iosfwd>
#include <string>
#include <vector>

namespace tool {

/// The commands, program first, that make a disk image of bundle at output: a copy of the
/// bundle with ditto into folder (which also gets the link Applications -> /Applications, so
/// that the window that opens shows where to drag it), then `hdiutil create -volname NAME
/// -srcfolder FOLDER -format UDZO OUTPUT`, a compressed read-only image.
std::vector<std::vector<std::string>> diskImageCommands(const std::string& bundle,
                                                        const std::string& name,
                                                        const std::string& folder,
                                                        const std::string& output);

/// The codesign arguments that sign the disk image at image as identity, with a secure
/// timestamp (the hardened runtime is the programs' option, which an image has none of), then
/// verify that signature strictly.
std::vector<std::vector<std::string>> diskImageSigningArguments(const std::string& image,
                                                                const std::string& identity);

/// Signs the disk image at image with codesign from PATH as diskImageSigningArguments says.
/// Throws std::runtime_error with codesign's output when a step fails.
void signDiskImage(const std::string& image, const std::string& identity, std::ostream& progress);

/// Makes the disk image as diskImageCommands says, with ditto and hdiutil from PATH and
/// workDir/image as the folder. Throws std::runtime_error at the first step that fails.
void makeDiskImage(const std::string& bundle, const std::string& name, const std::string& workDir,
                   const std::string& output, std::ostream& progress);

} // namespace tool

#endif
