#ifndef OSTREL_JDKMODULES_H
#define OSTREL_JDKMODULES_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/JavaRuntime.h"

namespace tool {

/// A JDK's own modules as its module system describes them: the packages of each, what each
/// requires, the services each uses and provides, and which module holds each charset and
/// each tool of java.util.spi.ToolProvider. Told by the JDK itself, by one run of a small
/// program from its source, and kept in the user's cache directory per JDK.
struct JdkModules {
    struct Module {
        std::set<std::string>
        requires;                   ///< at run time: no `requires static`
        std::set<std::string> uses; ///< service types, binary names ("java.sql.Driver")
        std::set<std::string> provides;
    };
    std::map<std::string, Module> modules;
    std::map<std::string, std::string> packages; ///< package, internal form ("java/sql"): module
    std::map<std::string, std::string> charsets; ///< lower-case charset name or alias: module
    std::map<std::string, std::string> tools;    ///< ToolProvider name ("javac"): module

    /// The module that holds the package of a class in internal form ("java/sql/Driver"); ""
    /// when no module of the JDK does.
    std::string moduleOf(const std::string& className) const;

    /// modules and every module they require, directly or not, as jlink links them.
    std::set<std::string> closure(const std::set<std::string>& modules) const;

    /// The modules that provide the service, in name order.
    std::vector<std::string> providersOf(const std::string& service) const;

    /// The description that the program prints. Throws std::runtime_error when text is not
    /// one, whole.
    static JdkModules parse(const std::string& text);

    /// The description of the JDK's modules: from the user's cache directory when an entry for
    /// this JDK (its home, release file and module image) is there and sound, else by running
    /// its java on the program's source (release 11 and later), then kept there. Throws
    /// std::runtime_error when the JDK cannot tell.
    static JdkModules of(const JavaRuntime& jdk);

    /// Where of() keeps the descriptions: userCacheDirectory() + "/ostrel/jdk-modules"; "" when
    /// there is no user cache directory.
    static std::string cacheDirectory();
};

} // namespace tool

#endif
