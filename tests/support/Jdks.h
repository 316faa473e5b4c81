#ifndef OSTREL_JDKS_H
#define OSTREL_JDKS_H

#include <string>
#include <vector>

namespace testing_support {

struct Jdk {
    std::string home; ///< resolved through links
    int feature;      ///< the feature release its release file names
};

/// The JDKs installed here, each once: JAVA_HOME, the JDK of the javac on PATH, and the JDKs
/// in the directories beside theirs, each recognised by its release file and bin/javac.
std::vector<Jdk> installedJdks();

/// The first installed JDK whose feature release lies in [lowest, highest], or an empty home.
Jdk findJdk(int lowest, int highest);

} // namespace testing_support

#endif
