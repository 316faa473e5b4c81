#ifndef OSTREL_JARWRITER_H
#define OSTREL_JARWRITER_H

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

/// The files of a jar in order: name ('/'-separated) and bytes.
using JarFiles = std::vector<std::pair<std::string, std::string>>;

/// Writes a zip file of files to path with the system's archive library, deflated unless stored
/// is set, with the directories that lead to it; throws on failure. For fixtures that need no
/// JDK; tests with a JDK make their jars with its jar tool.
void writeJar(const std::string& path, const JarFiles& files, bool stored = false);

} // namespace testing_support

#endif
