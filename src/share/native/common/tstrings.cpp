/*
 * Byte-string helpers that return new strings and leave their inputs alone; split is the one that
 * appends to a caller's vector. The prefix and suffix tests cut out a piece of equal length and
 * pass it to equals, which lower-cases both sides when case is ignored. The join outside the
 * namespace forwards to the template in the header.
 */
#include "tstrings.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>

namespace tstrings {

std::string replace(const std::string& str, const std::string& search,
                    const std::string& replacement) {
    // An empty search would be found at start each time without moving it forward, and the loop
    // below would not end.
    if (search.empty()) {
        return str;
    }
    // Built front to back, so that many occurrences cost linear time.
    std::string result;
    std::string::size_type start = 0;
    std::string::size_type pos;
    while ((pos = str.find(search, start)) != std::string::npos) {
        result.append(str, start, pos - start);
        result += replacement;
        // Continues after the match in str, so matches do not overlap: replacing "aa" by "b" in
        // "aaa" gives "ba".
        start = pos + search.size();
    }
    result.append(str, start, std::string::npos);
    return result;
}

std::string trim(const std::string& str, const std::string& chars) {
    if (chars.empty()) {
        return str;
    }
    const std::string::size_type first = str.find_first_not_of(chars);
    // Every byte is in the set. Past this point at least one byte stays, so last is a valid
    // position too.
    if (first == std::string::npos) {
        return std::string();
    }
    const std::string::size_type last = str.find_last_not_of(chars);
    return str.substr(first, last - first + 1);
}

void split(std::vector<std::string>& out, const std::string& str, const std::string& delimiter,
           SplitType type) {
    if (str.empty() || delimiter.empty()) {
        return;
    }
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type pos = str.find(delimiter, start);
        // The last round takes the rest of str, which is empty after a closing delimiter: "a,,b,"
        // cut at "," gives "a", "", "b", "" with AllTokens, and "a", "b" when empty tokens are
        // skipped.
        const std::string token =
            str.substr(start, pos == std::string::npos ? std::string::npos : pos - start);
        if (type == AllTokens || !token.empty()) {
            out.push_back(token);
        }
        if (pos == std::string::npos) {
            break;
        }
        start = pos + delimiter.size();
    }
}

std::string toLower(const std::string& str) {
    std::string result = str;
    for (char& c : result) {
        // std::tolower is defined only for EOF and unsigned char values, so a negative char must
        // be converted first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

bool equals(const std::string& a, const std::string& b, CompareType type) {
    if (type == IgnoreCase) {
        return toLower(a) == toLower(b);
    }
    return a == b;
}

bool startsWith(const std::string& str, const std::string& prefix, CompareType type) {
    if (str.size() < prefix.size()) {
        return false;
    }
    return equals(str.substr(0, prefix.size()), prefix, type);
}

bool endsWith(const std::string& str, const std::string& suffix, CompareType type) {
    // Without this check the subtraction below would wrap and substr would throw. An empty suffix
    // matches every string.
    if (str.size() < suffix.size()) {
        return false;
    }
    return equals(str.substr(str.size() - suffix.size()), suffix, type);
}

std::string unsafe_format(const char* format, ...) {
    if (!format) {
        throw std::invalid_argument("Destination buffer can't be NULL");
    }
    std::vector<char> buffer(256);
    for (;;) {
        va_list args;
        // vsnprintf uses up the argument list, so each round has to start it afresh.
        va_start(args, format);
        const int length = std::vsnprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (length < 0) {
            // A larger buffer cannot cure an encoding or format error.
            throw std::invalid_argument("Invalid format string or argument");
        }
        // The length excludes the terminating NUL, so it must be strictly smaller than the buffer.
        // A text of 256 characters does not fit in 256 bytes; the buffer grows to 512 and the
        // second round succeeds.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        // The C library told us the length: one more round is enough.
        buffer.resize(std::max(buffer.size() + 256, static_cast<std::size_t>(length) + 1));
    }
}

} // namespace tstrings

std::string join(const std::vector<std::string>& values, char delimiter) {
    return tstrings::join(values.begin(), values.end(), std::string(1, delimiter));
}
