#ifndef OSTREL_SELFCONTAINMENT_H
#define OSTREL_SELFCONTAINMENT_H

#include <string>
#include <vector>

#include "checks/AppChecks.h"

namespace tool::checks {

/// Whether every file that the application's start reads lies in its bundle
/// (Application::bundleRoot), by the paths the runtime resolves, not by a trial start: on the
/// machine that made it, a start finds files outside the bundle that another Mac lacks. Errors
/// for a class path or module path entry or a main jar whose real file lies outside, and for a
/// jar or directory outside that a manifest's Class-Path leads to and of which the class path
/// holds no copy inside the bundle (a brought jar: same bytes; a directory: same files). A
/// Class-Path entry that names nothing is the runtime's to pass over, here and elsewhere alike.
/// Nothing when bundleRoot is "".
std::vector<Problem> checkSelfContained(const ApplicationFiles& files);

/// Whether a and b hold the same: two regular files of the same bytes, or two directories of
/// the same regular files (by relative name and bytes, links followed).
bool sameContent(const std::string& a, const std::string& b);

} // namespace tool::checks

#endif
