#ifndef OSTREL_CLASSSCAN_H
#define OSTREL_CLASSSCAN_H

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tool::checks {

/// What the class files of one jar or class directory hold and refer to, as a runtime of one
/// release reads them (the entries of a multi-release jar for that release): what the module
/// set of the runtime and the look for missing classes need. Class names are in internal form
/// ("java/sql/Driver"); each name it refers to comes with the first of its own classes that
/// does.
struct ClassScan {
    std::string path;
    std::string error;             ///< why it cannot be read at all; "" when it was read
    bool explicitModule = false;   ///< it holds a module-info.class, as an explicit module does
    std::set<std::string> classes; ///< the classes it holds
    std::map<std::string, std::string> references;   ///< classes it uses and does not hold
    std::map<std::string, std::string> namedClasses; ///< classes its texts name with dots
    std::map<std::string, std::string> strings;      ///< see scannedString()
    std::map<std::string, std::string> members;      ///< "OWNER.NAME" of watchedOwners()
    std::vector<std::string> unread; ///< class files too large or damaged to read: names
};

/// The classes whose fields and methods a scan records when its classes refer to them: the
/// runtime's classes whose calls tell that a module is needed though no class of it is named.
const std::set<std::string>& watchedOwners();

/// What a scan keeps of a string constant: a short word of the letters, digits and ".:_+-"
/// that charset and tool names are made of as it is; "https:" or "jar:" for a text that
/// begins with that scheme; "" (not kept) for any other.
std::string scannedString(const std::string& text);

/// Scans the jar or class directory at path as a runtime of this feature release reads it.
/// A jar's scan is kept in the user's cache directory by the digest of its bytes, and taken
/// from there when it is sound. Never throws for the files' content: error says why a
/// container cannot be read, unread names the class files that cannot.
ClassScan scanClasses(const std::string& path, int release);

/// Where scanClasses keeps its results: userCacheDirectory() + "/ostrel/class-scans"; "" when
/// there is no user cache directory.
std::string scanCacheDirectory();

} // namespace tool::checks

#endif
