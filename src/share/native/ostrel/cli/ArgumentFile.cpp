/*
 * Replaces "@FILE" arguments with the words their files hold. expandArgumentFiles walks the
 * command line once, reads each file within what is left of the shared limits and has
 * argumentFileWords split its text. The two running totals, bytes and arguments, span all files of
 * the command line. Words from a file are appended as they are, so a file cannot pull in another.
 */
#include "cli/ArgumentFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "cli/ByteSize.h"
#include "cli/FileText.h"

namespace tool {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

/// Why an argument file that exists cannot be read: ": it is a directory", ": it is no regular
/// file (...)" or the system's reason; "" when none is known.
std::string whyUnreadable(const std::string& file) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (std::filesystem::is_directory(status)) {
        return ": it is a directory";
    }
    // Tested before fopen, which would block on a FIFO until something writes to it.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        return ": it is no regular file (a FIFO, a socket or a device): write the arguments into "
               "a file";
    }
    errno = 0;
    if (std::FILE* opened = std::fopen(file.c_str(), "rb")) {
        std::fclose(opened);
        return "";
    }
    return errno == 0 ? "" : std::string(": ") + std::strerror(errno);
}

char escaped(char c) {
    switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'f': return '\f';
    default: return c;
    }
}

} // namespace

std::vector<std::string> argumentFileWords(const std::string& text, const std::string& file,
                                           std::size_t maximum) {
    if (text.find('\0') != std::string::npos) {
        throw UsageError("argument file '" + file +
                         "' holds a NUL byte, which no argument can contain");
    }
    std::vector<std::string> words;
    std::string word;
    bool inWord = false; // a quote opened an argument even when nothing follows it
    char quote = 0;
    // Closes the current argument, if one was begun; calling it between arguments adds nothing, so
    // runs of blanks are harmless.
    const auto end = [&] {
        if (inWord) {
            words.push_back(word);
        }
        word.clear();
        inWord = false;
        quote = 0;
    };
    // With maximum 2, "a b c d" stops once c is stored: the third word tells the caller that the
    // limit is passed.
    for (std::string::size_type i = 0; i < text.size() && words.size() <= maximum; ++i) {
        const char c = text[i];
        // Inside quotes, blanks, '#' and the other quote character are ordinary text. The closing
        // quote leaves inWord set, so what follows it joins the same argument.
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else if (isLineEnd(c)) {
                end();
            } else if (c != '\\') {
                word += c;
            } else if (i + 1 < text.size() && isLineEnd(text[i + 1])) {
                // The argument goes on after the blanks that begin the next lines.
                while (i + 1 < text.size() && isBlank(text[i + 1])) {
                    ++i;
                }
            } else if (i + 1 < text.size()) {
                word += escaped(text[++i]);
            }
        } else if (isBlank(c)) {
            end();
        } else if (c == '#') {
            end();
            // Stops before the line end, which the main loop then takes as a blank.
            while (i + 1 < text.size() && !isLineEnd(text[i + 1])) {
                ++i;
            }
        } else {
            if (c == '"' || c == '\'') {
                quote = c;
            } else {
                word += c;
            }
            inWord = true;
        }
    }
    // Stores a last argument that no blank or line end follows.
    end();
    return words;
}

Arguments expandArgumentFiles(const Arguments& args, const ArgumentFileLimits& limits) {
    Arguments expanded;
    bool verbatim = false;
    std::uintmax_t bytes = 0;
    std::size_t arguments = 0;
    for (const std::string& arg : args) {
        // "--" counts whether it stands on the command line or in a file (below): later "@FILE"
        // arguments are then kept as written.
        verbatim = verbatim || arg == "--";
        if (verbatim || arg.size() < 2 || arg[0] != '@') {
            expanded.push_back(arg);
            continue;
        }
        if (arg[1] == '@') {
            expanded.push_back(arg.substr(1));
            continue;
        }
        const std::string file = arg.substr(1);
        std::error_code error;
        if (!std::filesystem::exists(file, error)) {
            throw UsageError("argument file '" + file + "' not found (write @@" + file +
                             " for an argument that begins with '@')");
        }
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        // bytes never exceeds limits.bytes, since read refuses a longer text, so the subtraction
        // cannot wrap. A failed file_size yields the largest value, hence the test of error first;
        // read then reports the failure.
        if (!error && size > limits.bytes - bytes) {
            throw UsageError("argument file '" + file + "' is larger than the " +
                             byteSize(limits.bytes) + " that argument files may hold in all");
        }
        std::string text;
        try {
            text = fileText::read(file, limits.bytes - bytes);
        } catch (const std::runtime_error&) {
            throw UsageError("cannot read argument file '" + file + "'" + whyUnreadable(file));
        }
        bytes += text.size();
        // If 99990 of 100000 arguments are used, 10 remain; a file of 50 words comes back as 11,
        // and the check below refuses it.
        const std::vector<std::string> words =
            argumentFileWords(text, file, limits.arguments - arguments);
        if (words.size() > limits.arguments - arguments) {
            throw UsageError("argument file '" + file + "' holds more than the " +
                             std::to_string(limits.arguments) +
                             " arguments that argument files may hold in all");
        }
        arguments += words.size();
        for (const std::string& word : words) {
            verbatim = verbatim || word == "--";
            expanded.push_back(word);
        }
    }
    return expanded;
}

} // namespace tool
