#ifndef OSTREL_CLASSDIRECTORY_H
#define OSTREL_CLASSDIRECTORY_H

#include <filesystem>
#include <functional>
#include <string>

namespace tool::checks {

/// The class files of a class directory or exploded module, as a runtime finds them: every
/// regular file below root (links followed) whose path relative to root names a class
/// (multiRelease::className), given to each with its binary name ("com.example.Main",
/// "module-info") in the order the directory lists them. A directory that cannot be read, or no
/// further, ends the walk without an error. Throws interrupts::Interrupted, checked before each
/// entry, when a signal is caught meanwhile.
void forEachClassFile(
    const std::string& root,
    const std::function<void(const std::string& name, const std::filesystem::path& file)>& each);

} // namespace tool::checks

#endif
