#include "package/PackageContents.h"

#include <filesystem>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "cli/Command.h"
#include "cli/Interrupts.h"
#include "cli/Quoted.h"
#include "cli/Utf8.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

/// How many links in a row a lookup follows before it gives up (Linux: 40, macOS: 32).
constexpr int linkLimit = 40;

using Steps = std::vector<std::string>;

std::string joined(const Steps& steps) {
    std::string path;
    for (const std::string& step : steps) {
        path += (path.empty() ? "" : "/") + step;
    }
    return path;
}

/// Where the links of one bundle lead, each link resolved once.
class Links {
public:
    explicit Links(fs::path bundle) : bundle(std::move(bundle)) {}

    /// Whether the link at this path below the bundle leads out of it.
    bool escapes(const Steps& link) { return resolve(link, 0).lead == Lead::Outside; }

private:
    enum class Lead { Inside, Outside, Nowhere };
    struct Result {
        Lead lead;
        Steps at;              ///< for Inside: the path below the bundle it leads to
        bool cutShort = false; ///< the limit of links in a row was reached on the way
    };

    Result resolve(const Steps& link, int depth) {
        const std::string key = joined(link);
        const auto found = known.find(key);
        if (found != known.end()) {
            return found->second;
        }
        if (depth == linkLimit) {
            return {Lead::Nowhere, {}, true};
        }
        if (!resolving.insert(key).second) {
            // Its own target leads through it: the lookup loops, as the system's would.
            return {Lead::Nowhere, {}};
        }
        std::error_code error;
        const fs::path target = fs::read_symlink(bundle / key, error);
        Result result = error ? Result{Lead::Nowhere, {}}
                              : follow(Steps(link.begin(), link.end() - 1), target, depth);
        resolving.erase(key);
        // What the limit cut short may lead elsewhere when its lookup starts afresh.
        if (!result.cutShort) {
            known[key] = result;
        }
        return result;
    }

    /// target taken from the directory at, a path below the bundle. A step through something
    /// missing, or through a file, is taken as the text says, which can only make the path
    /// leave the bundle where the system's lookup fails.
    Result follow(Steps at, const fs::path& target, int depth) {
        if (target.is_absolute()) {
            return {Lead::Outside, {}};
        }
        for (const fs::path& part : target) {
            const std::string step = part.string();
            if (step.empty() || step == ".") {
                continue;
            }
            if (step == "..") {
                if (at.empty()) {
                    return {Lead::Outside, {}};
                }
                at.pop_back();
                continue;
            }
            at.push_back(step);
            std::error_code error;
            if (fs::is_symlink(fs::symlink_status(bundle / joined(at), error))) {
                const Result through = resolve(at, depth + 1);
                if (through.lead != Lead::Inside) {
                    return through;
                }
                at = through.at;
            }
        }
        return {Lead::Inside, at};
    }

    const fs::path bundle;
    std::map<std::string, Result> known;
    std::set<std::string> resolving;
};

} // namespace

void checkPackageContents(const std::string& bundle) {
    const fs::path root(bundle);
    const fs::path top = root.parent_path();
    if (!isUtf8(root.filename().string())) {
        throw UsageError("the bundle's name " + quoted(root.filename().string()) +
                         " is not UTF-8, which no file system of macOS takes: rename it");
    }
    Links links(root);
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        interrupts::check();
        const fs::file_status status = it->symlink_status(error);
        if (error) {
            break;
        }
        const fs::path below = it->path().lexically_relative(root);
        const std::string shown = it->path().lexically_relative(top).string();
        if (!isUtf8(it->path().filename().string())) {
            throw UsageError(quoted(shown) +
                             " is not named in UTF-8, which no file system of macOS takes: "
                             "rename it");
        }
        if (fs::is_symlink(status)) {
            const fs::path target = fs::read_symlink(it->path(), error);
            if (error) {
                break;
            }
            Steps steps;
            for (const fs::path& part : below) {
                steps.push_back(part.string());
            }
            if (links.escapes(steps)) {
                throw UsageError("'" + shown + "' links to '" + target.string() +
                                 "', outside the bundle, where it leads nowhere once unpacked "
                                 "elsewhere: bundle again without --link-runtime, or copy what "
                                 "it links to into the bundle");
            }
        } else if (!fs::is_regular_file(status) && !fs::is_directory(status)) {
            throw UsageError("'" + shown +
                             "' is neither a file, a directory nor a link, which no archive "
                             "holds: remove it from the bundle");
        }
    }
    if (error) {
        throw UsageError("cannot read the bundle " + bundle + ": " + error.message());
    }
}

} // namespace tool
