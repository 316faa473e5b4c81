#ifndef OSTREL_JDK_H
#define OSTREL_JDK_H

#include <string>

#include "ChildProcess.h"

namespace testing_support {

/// The home directory of the JDK the tests use, resolved through links: $JAVA_HOME, else the JDK
/// of the javac on PATH, else what /usr/libexec/java_home names (macOS, where /usr/bin/javac is
/// a stub outside any JDK). A JDK's home holds bin/javac and a release file that names its
/// version. Empty when there is none.
std::string findJdk();

/// The home of a JDK of this feature release (17 for "17.0.15", 8 for "1.8.0_392"): findJdk()'s
/// when it is of that release, else one of the directories beside that home, or beside its
/// bundle for a home that is a bundle's Contents/Home, each known by its release file; the first
/// in name order when several are. Empty when none is installed there.
std::string findJdk(int featureRelease);

/// The feature release that JAVA_VERSION in home's release file names; 0 when home has no such
/// file or the file no such line.
int jdkFeatureRelease(const std::string& home);

/// process, to run with a JVM in it whatever environment the tests run in: the JVM's option
/// variables, CLASSPATH and OSTREL_DEBUG unset, and in sanitizer builds no leak check at exit
/// (the JVM's threads still run then, and its own use of SIGSEGV breaks the checker).
ChildProcess jvmProcess(ChildProcess process);

} // namespace testing_support

#endif
