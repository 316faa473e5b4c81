/*
 * Turns the Class-Path entries of jar manifests into local paths and walks from the given starts
 * through all that they lead to. resolve works on the text alone and never touches the disk; walk
 * calls it for each entry of a jar and passes the result to the caller's follow, which says what
 * to read next, if anything. classPathEntry makes a start, and onDisk is a follow that looks at
 * the file system. The walk keeps its own stack and a set of real paths, which together give the
 * search order and make it end on cycles.
 */
#include "checks/ManifestClassPath.h"

#include <filesystem>
#include <set>

#include "cli/Interrupts.h"
#include "cli/Quoted.h"

namespace fs = std::filesystem;

namespace tool::checks::manifestClassPath {

namespace {

// Folds ASCII letters only, whatever the locale; schemes and hosts are compared in this form, so
// "FILE:" is "file:".
std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// What java.net.URL takes for a scheme: a letter, then letters, digits, '+', '-' or '.'.
bool isScheme(const std::string& text) {
    if (text.empty() || !isLetter(text[0])) {
        return false;
    }
    for (const char c : text) {
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

/// The schemes that the JDK's runtime has handlers for; an entry of any of them but file:
/// names no local file, and the runtime goes on with the next.
bool isKnownScheme(const std::string& scheme) {
    // "file" is not listed, since resolve deals with it before it asks here.
    static const std::set<std::string> known = {"ftp",  "http", "https", "jar",
                                                "jmod", "jrt",  "mailto"};
    return known.count(scheme) != 0;
}

// Gives -1 for a character that is no hexadecimal digit, which percentDecoded tests for before it
// computes a byte.
int hexValue(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

/// text with each %XX as its byte; none when a '%' is not followed by two hexadecimal digits.
std::optional<std::string> percentDecoded(const std::string& text) {
    std::string decoded;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must lie within the text: "%4" has i + 2 == size and fails. In "a%20b" the
        // digits give 2 * 16 + 0 = 32, a space, and i skips them.
        if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) {
            return std::nullopt;
        }
        decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
    }
    return decoded;
}

using Kind = Resolved::Kind;

} // namespace

Resolved resolve(const std::string& jar, const std::string& entry) {
    // The fragment, scheme and host are split off before the escapes are decoded, so that an
    // escaped delimiter stays part of the name: "a%23b.jar" names the file "a#b.jar".
    std::string spec = entry.substr(0, entry.find('#'));
    const std::string::size_type colon = spec.find(':');
    // A colon after something that is no scheme belongs to the path: in "lib/a:b.jar" the '/'
    // rules it out. "C:/x.jar" does have a scheme, "c", and an unknown one.
    if (colon != std::string::npos && isScheme(spec.substr(0, colon))) {
        const std::string scheme = lowerCase(spec.substr(0, colon));
        if (scheme != "file") {
            return {isKnownScheme(scheme) ? Kind::NoFile : Kind::UnknownScheme, ""};
        }
        // What is left may still be relative: "file:lib/a.jar" goes on as "lib/a.jar", against the
        // jar's directory.
        spec.erase(0, colon + 1);
    }
    if (spec.compare(0, 2, "//") == 0) {
        const std::string::size_type slash = spec.find('/', 2);
        // For "//localhost/opt/a.jar" slash is 11, the host has 9 characters and "/opt/a.jar"
        // remains. With no slash the length is huge, and substr takes all the rest as the host.
        const std::string host = lowerCase(spec.substr(2, slash - 2));
        if (!host.empty() && host != "localhost") {
            return {Kind::NoFile, ""};
        }
        spec = slash == std::string::npos ? "/" : spec.substr(slash);
    }
    if (spec.empty()) {
        return {Kind::NoFile, ""}; // the jar itself, which the runtime has already
    }
    // Taken before decoding, so a final "%2F" makes no directory, and before the final '/' is
    // stripped below.
    const bool directory = spec.back() == '/';
    const std::optional<std::string> decoded = percentDecoded(spec);
    if (!decoded) {
        return {Kind::BadEscape, ""};
    }
    if (decoded->find('\0') != std::string::npos) {
        return {Kind::NoFile, ""}; // no file's name holds a NUL
    }
    // For the jar "/app/lib/a.jar", "../b/c.jar" becomes "/app/lib/../b/c.jar" and then
    // "/app/b/c.jar".
    const fs::path path = (*decoded)[0] == '/' ? fs::path(*decoded)
                                               : fs::path(jar).parent_path() / *decoded;
    std::string normal = path.lexically_normal().string();
    // lexically_normal keeps a final '/'; the root "/" alone must not be emptied.
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return {directory ? Kind::Directory : Kind::Jar, normal};
}

std::optional<Located> classPathEntry(const std::string& path) {
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    if (error) {
        return std::nullopt;
    }
    // With a link as the start, entries resolve beside its target: if /app/a.jar links to
    // /opt/x/a.jar, "b.jar" means /opt/x/b.jar.
    return Located{path, real.string()};
}

Walk walk(const std::vector<Located>& starts, int release, const Follow& follow,
          const Limits& limits) {
    struct Pending {
        Located located;
        std::string namedBy;
        std::string entry;
    };
    Walk result;
    std::set<std::string> seen;
    std::size_t entries = 0;
    std::vector<Pending> stack;
    // Pushed last to first, so that the first start is popped first. With starts A and B, where A
    // names C and D, the order is A, C, D, B.
    for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
        stack.push_back({*start, "", ""});
    }
    while (!stack.empty() && result.stopped.empty()) {
        interrupts::check();
        // Moved out before the pop, as follow later gets a pointer to next.located, which must not
        // point into the stack.
        const Pending next = std::move(stack.back());
        stack.pop_back();
        std::error_code error;
        const fs::path real = fs::canonical(next.located.file, error);
        // A path that does not exist, or a file met before, is passed over without counting
        // towards the limit; the first place in the search order stands.
        if (error || !seen.insert(real.string()).second) {
            continue;
        }
        // Tested only once a further new file is at hand, so a walk of exactly limits.containers
        // files ends without being reported as stopped.
        if (result.containers.size() == limits.containers) {
            result.stopped = "the manifests' Class-Path names more than " +
                             std::to_string(limits.containers) + " jars and directories (" +
                             quoted(next.located.file) + " among them)";
            break;
        }
        ClassContainer container = readContainer(next.located.file, release, false);
        container.namedBy = next.namedBy;
        container.entry = next.entry;
        // All entries are resolved before the first is followed, because one unknown scheme late
        // in the manifest cancels those before it too.
        std::vector<std::pair<std::string, Resolved>> named;
        if (!container.directory && container.error.empty()) {
            for (const std::string& entry : container.manifest.classPath()) {
                // Counts over the whole walk, not for each jar. The break leaves only this loop:
                // the jar itself is still kept, but none of its entries is followed.
                if (++entries > limits.entries) {
                    result.stopped = "the manifests' Class-Path has more than " +
                                     std::to_string(limits.entries) + " entries (" +
                                     quoted(next.located.file) + "'s among them)";
                    break;
                }
                named.emplace_back(entry, resolve(next.located.seenAs, entry));
                if (named.back().second.kind == Kind::UnknownScheme) {
                    container.passedOver = entry;
                }
            }
        }
        std::vector<Pending> reached;
        // The jar stays in the result, so that passedOver can be reported, but offers no classes.
        if (!container.passedOver.empty()) {
            container.classes.clear();
            container.highestMajor = 0;
            container.highestClass.clear();
        } else if (result.stopped.empty()) {
            for (const auto& entry : named) {
                if (std::optional<Located> to =
                        follow({&next.located, entry.first, entry.second})) {
                    reached.push_back({std::move(*to), next.located.file, entry.first});
                }
            }
        }
        result.containers.push_back(std::move(container));
        // Reversed again, so that the manifest's first entry is popped next, ahead of whatever was
        // waiting already.
        for (auto it = reached.rbegin(); it != reached.rend(); ++it) {
            stack.push_back(std::move(*it));
        }
    }
    return result;
}

// A missing path gives a status that fits neither case, and no exception. The other kinds of
// Resolved match nothing here.
std::optional<Located> onDisk(const Reference& reference) {
    const Resolved& resolved = reference.resolved;
    std::error_code error;
    const fs::file_status status = fs::status(resolved.path, error);
    if ((resolved.kind == Kind::Jar && fs::exists(status) && !fs::is_directory(status)) ||
        (resolved.kind == Kind::Directory && fs::is_directory(status))) {
        return Located{resolved.path, resolved.path};
    }
    return std::nullopt;
}

} // namespace tool::checks::manifestClassPath
