#ifndef OSTREL_TSTRINGS_H
#define OSTREL_TSTRINGS_H

#include <sstream>
#include <string>
#include <vector>

/// String functions of the launcher. Every function works on narrow byte strings, touches no file
/// and changes no shared state.
namespace tstrings {

/// Fixed underlying types keep every int valid: only IgnoreCase folds case, only
/// AllTokens keeps empty tokens.
enum CompareType : int { CaseSensitive = 0, IgnoreCase = 1 };

enum SplitType : int { AllTokens = 0, SkipEmptyTokens = 1 };

/// The message builder: text is appended with operator<< in the standard stream's default
/// format and read back with text().
class any {
public:
    any() = default;
    explicit any(const std::string& str) { data << str; }
    explicit any(const char* str) { data << str; }

    template <class T>
    any& operator<<(const T& value) {
        data << value;
        return *this;
    }

    std::string text() const { return data.str(); }

private:
    std::ostringstream data;
};

/// Joins [first, last) with delimiter between each two elements; an empty range gives "".
template <class It>
std::string join(It first, It last, const std::string& delimiter) {
    std::string result;
    for (It it = first; it != last; ++it) {
        if (it != first) {
            result += delimiter;
        }
        result += *it;
    }
    return result;
}

/// Replaces every non-overlapping occurrence of search, left to right; inserted text is not
/// searched again. An empty search returns str unchanged.
std::string replace(const std::string& str, const std::string& search,
                    const std::string& replacement);

/// Strips leading and trailing bytes that occur in the set chars.
std::string trim(const std::string& str, const std::string& chars);

/// Appends the tokens of str cut at delimiter to out (out is not cleared). An empty str or
/// delimiter appends nothing.
void split(std::vector<std::string>& out, const std::string& str, const std::string& delimiter,
           SplitType type);

/// Lower-cases A-Z only; every other byte is kept.
std::string toLower(const std::string& str);

bool equals(const std::string& a, const std::string& b, CompareType type);
bool startsWith(const std::string& str, const std::string& prefix, CompareType type);
bool endsWith(const std::string& str, const std::string& suffix, CompareType type);

/// printf-style formatting into a string of any length.
/// Throws std::invalid_argument for a null format or when the C library reports a format error.
std::string unsafe_format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace tstrings

/// Joins values with the one-character delimiter.
std::string join(const std::vector<std::string>& values, char delimiter);

#endif
