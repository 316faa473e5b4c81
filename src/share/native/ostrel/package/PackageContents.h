#ifndef OSTREL_PACKAGECONTENTS_H
#define OSTREL_PACKAGECONTENTS_H

#include <string>

namespace tool {

/// Refuses, with UsageError naming the entry and the fix, what of the bundle (a directory,
/// absolute, links resolved) an archive cannot hold or what would not start once unpacked
/// elsewhere: a name that is not UTF-8 (no file system of macOS takes one), a file that is
/// neither a regular file, a directory nor a link, and a link that leads out of the bundle.
/// A link's target is resolved as the system resolves it, through every link along the way
/// (up to 40 in a row, as Linux follows), from the link's own directory; one that leaves the
/// bundle's directory at any step is refused, since it depends on where, and under which name,
/// the bundle is unpacked. A link to nothing in the bundle, or into a loop of links, is kept as
/// it is. Throws interrupts::Interrupted when a signal is caught meanwhile.
void checkPackageContents(const std::string& bundle);

} // namespace tool

#endif
