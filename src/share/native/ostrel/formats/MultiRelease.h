#ifndef OSTREL_MULTIRELEASE_H
#define OSTREL_MULTIRELEASE_H

#include <map>
#include <string>

#include "formats/Jar.h"

namespace tool {

/// Which of a jar's class files a runtime loads. In a multi-release jar (its manifest says
/// Multi-Release: true) the file under META-INF/versions/N/ replaces the one of the same name
/// for runtimes of release N and later, the highest N up to the runtime's release winning;
/// elsewhere, and in any other jar, files under META-INF/ are no classes.
namespace multiRelease {

/// The class files a runtime of this feature release loads from jar, by binary name
/// ("com.example.Main", "module-info"), each the entry it is read from.
std::map<std::string, const Jar::Entry*> classesAt(const Jar& jar, int release);

/// "com/example/Main.class" gives "com.example.Main"; "" for a name that is no class file.
std::string className(const std::string& path);

} // namespace multiRelease

} // namespace tool

#endif
