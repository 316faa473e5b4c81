#ifndef OSTREL_LACKEDMODULES_H
#define OSTREL_LACKEDMODULES_H

#include <set>
#include <string>
#include <vector>

#include "runtime/JdkModules.h"

namespace tool::checks {

/// A module of the JDK that the runtime lacks, of which a run of the application looked for a
/// class and did not find it: a class loaded by a name built at run time, which no scan of the
/// class files sees.
struct LackedModule {
    std::string module;    ///< "java.sql"
    std::string className; ///< the first such class, binary name: "java.sql.DriverManager"
    std::string error;     ///< what said so, simple name: "ClassNotFoundException"

    /// "did not find java.sql.DriverManager (ClassNotFoundException), of the JDK's module
    /// java.sql, which the runtime lacks: give --add-modules java.sql".
    std::string describe() const;
};

/// Finds, in what a run of the application printed and in the JVM's log of the exceptions it
/// threw (-Xlog:exceptions=info), the classes that were not found (ClassNotFoundException,
/// NoClassDefFoundError, ServiceConfigurationError, TypeNotPresentException) in packages of the
/// JDK's modules that the runtime lacks. In the log an exception counts once a method of a class
/// outside the JDK throws it on: the JDK's own look for what it can do without (the security
/// providers it loads by name) never reaches the application. Printed, it counts wherever it
/// came from. Keeps one class for each module, so that what it holds stays small whatever the
/// input.
class LackedModules {
public:
    /// jdk: the JDK the runtime was linked from; runtimeModules: the modules the runtime holds.
    LackedModules(const JdkModules& jdk, std::set<std::string> runtimeModules);

    /// Reads the run's standard output or error.
    void readOutput(const std::string& text);

    /// Reads the next line of the log of exceptions, in the order the JVM wrote them.
    void readLogLine(const std::string& line);

    /// Each module once, in the order found.
    const std::vector<LackedModule>& found() const { return lacked; }

private:
    /// Records the classes of lacked modules that the words of text name.
    void readWords(const std::string& text, const std::string& error,
                   std::vector<LackedModule>& into) const;
    void record(const std::vector<LackedModule>& modules);

    const JdkModules& jdk;
    std::set<std::string> runtimeModules;
    std::vector<LackedModule> lacked;
    /// What the exception of the log line read last names, until a method outside the JDK
    /// throws it on.
    std::vector<LackedModule> pending;
};

} // namespace tool::checks

#endif
