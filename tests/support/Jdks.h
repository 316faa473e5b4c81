#ifndef OSTREL_JDKS_H
#define OSTREL_JDKS_H

#include <string>
#include <vector>

namespace testing_support {

/// A JDK installed here.
struct Jdk {
    std::string home;    ///< links resolved
    int feature = 0;     ///< the feature release of its release file's JAVA_VERSION
};

/// The JDKs found at run time: JAVA_HOME, else javac on PATH resolved through links, then the
/// sibling directories of that home that hold a JDK (a release file and bin/javac). The first
/// is the default one; each home appears once.
std::vector<Jdk> installedJdks();

/// The default JDK's home, or "" when there is none.
std::string defaultJdk();

/// The installed JDK of this feature release, or one with an empty home.
Jdk jdkOfFeature(int feature);

} // namespace testing_support

#endif
