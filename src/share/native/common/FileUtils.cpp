/*
 * Cuts and joins paths by looking at their text alone, so no result here depends on what exists on
 * disk. The splitting functions search for the last separator or dot and return a piece of the
 * input as it was spelled. combinePath and replaceSuffix build on removeTrailingSlash and suffix.
 */
#include "FileUtils.h"

#include "tstrings.h"

namespace FileUtils {

namespace {

std::string::size_type findLastSeparator(const std::string& path) {
    return path.find_last_of("/\\");
}

} // namespace

bool isDirSeparator(char c) {
    return c == '/' || c == '\\';
}

std::string dirname(const std::string& path) {
    std::string::size_type searchEnd = path.size();
    // A final "/." names the directory itself, so it is cut before the search: "a/b/." is handled
    // as "a/b" and gives "a".
    if (tstrings::endsWith(path, "/.", tstrings::CaseSensitive) ||
        tstrings::endsWith(path, "\\.", tstrings::CaseSensitive)) {
        searchEnd -= 2;
    }
    const std::string searchText = path.substr(0, searchEnd);
    const std::string::size_type sep = findLastSeparator(searchText);
    if (sep == std::string::npos) {
        return std::string();
    }
    // Skips a whole run of separators: in "a//b" sep is 2, last is 0 and the result is "a". With
    // nothing but separators before the name there is no directory part.
    const std::string::size_type last = searchText.find_last_not_of("/\\", sep);
    if (last == std::string::npos) {
        return std::string();
    }
    return path.substr(0, last + 1);
}

std::string basename(const std::string& path) {
    const std::string::size_type sep = findLastSeparator(path);
    if (sep == std::string::npos) {
        return path;
    }
    return path.substr(sep + 1);
}

std::string suffix(const std::string& path) {
    const std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos) {
        return std::string();
    }
    if (path.find_first_of("/\\", dot) != std::string::npos) {
        return std::string();
    }
    // A last component that begins with ".." and has no further dot gets no suffix, at the start
    // of the path (dot is 1) or after a separator. "a..b" still gives ".b", and ".rc" is a suffix
    // as a whole.
    if (dot > 0 && path[dot - 1] == '.' && (dot == 1 || isDirSeparator(path[dot - 2]))) {
        return std::string();
    }
    return path.substr(dot);
}

std::string combinePath(const std::string& first, const std::string& second) {
    if (first.empty()) {
        return second;
    }
    if (second.empty()) {
        return first;
    }
    std::string tail = second;
    if (isDirSeparator(tail.front())) {
        tail.erase(0, 1);
    }
    // A first part of "/" shrinks to "" here, and the added '/' restores the root: "/" and "x"
    // give "/x".
    return removeTrailingSlash(first) + '/' + tail;
}

std::string removeTrailingSlash(const std::string& path) {
    const std::string::size_type last = path.find_last_not_of("/\\");
    if (last == std::string::npos) {
        return std::string();
    }
    return path.substr(0, last + 1);
}

std::string normalizePath(std::string path) {
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

std::string replaceSuffix(const std::string& path, const std::string& newSuffix) {
    const std::string oldSuffix = suffix(path);
    // The subtraction cannot wrap, because suffix returns an exact tail of path: "a.tar.gz" with
    // ".zip" gives "a.tar.zip".
    return path.substr(0, path.size() - oldSuffix.size()) + newSuffix;
}

} // namespace FileUtils
