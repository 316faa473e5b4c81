#ifndef OSTREL_FILEUTILS_H
#define OSTREL_FILEUTILS_H

#include <string>

/// Path strings. Parsing accepts '/' and '\' as directory separators; building writes '/'.
/// Only isFileExists and toAbsolutePath touch the file system.
namespace FileUtils {

/// Separator between the entries of a list of paths.
constexpr char pathSeparator = ':';

bool isDirSeparator(char c);

/// The directory part, never ending in a separator; "" when there is none (also for "/x").
std::string dirname(const std::string& path);

/// Everything after the last separator; the whole path when it has none.
std::string basename(const std::string& path);

/// The extension with its dot, or "" (a dot in a directory name or ".." does not count).
std::string suffix(const std::string& path);

/// Joins with one '/': trailing separators of first and one leading separator of second go.
/// An empty part yields the other one unchanged.
std::string combinePath(const std::string& first, const std::string& second);

std::string removeTrailingSlash(const std::string& path);

/// Turns every backslash into '/'.
std::string normalizePath(std::string path);

/// Replaces the extension, or appends newSuffix when there is none.
std::string replaceSuffix(const std::string& path, const std::string& newSuffix);

/// Executables carry no suffix on this platform: returns path unchanged.
std::string stripExeSuffix(const std::string& path);

/// True when stat(path) succeeds: links are followed, directories count; false for a path with a
/// NUL byte, which names no file. Never throws.
bool isFileExists(const std::string& path);

/// Absolute form of path against the working directory; "." and ".." are kept.
/// Throws the launcher's error when the working directory cannot be read.
std::string toAbsolutePath(const std::string& path);

} // namespace FileUtils

#endif
