#include "cli/Staging.h"

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "cli/FileTree.h"
#include "cli/Interrupts.h"
#include "cli/PathExchange.h"
#include "cli/Process.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

/// What a staging directory's name has between its output's name and the process id of the
/// run that makes it.
const std::string partialMark = ".partial-";

/// The process id in the name of a staging directory, .FILE.partial-PID with FILE ending in one
/// of endings and not only that; 0 for any other name.
long stagingOwner(const std::string& fileName, const std::vector<std::string>& endings) {
    const std::string::size_type mark = fileName.rfind(partialMark);
    if (fileName.empty() || fileName[0] != '.' || mark == std::string::npos) {
        return 0;
    }
    const std::string file = fileName.substr(1, mark - 1);
    bool ending = false;
    for (const std::string& end : endings) {
        ending = ending || (file.size() > end.size() &&
                            file.compare(file.size() - end.size(), end.size(), end) == 0);
    }
    const std::string digits = fileName.substr(mark + partialMark.size());
    if (!ending || digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    return std::stol(digits);
}

} // namespace

Staging::Staging(std::string destination, std::string noun, std::ostream& progress)
    : destination(std::move(destination)), noun(std::move(noun)), progress(progress) {}

Staging::~Staging() {
    if (dir.empty()) {
        return;
    }
    const std::string problem = fileTree::remove(dir);
    if (!problem.empty()) {
        progress << "cannot remove all of the staging directory: " << problem << "\n";
    }
}

void Staging::open(const std::vector<std::string>& endings) {
    const fs::path parent = fs::path(destination).parent_path();
    made.create(parent.string());
    std::error_code error;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const long owner = stagingOwner(it->path().filename().string(), endings);
        std::error_code ignored;
        // A run of this process's id that is no longer alive: none of ours has begun yet.
        if (owner != 0 && it->is_directory(ignored) && !it->is_symlink(ignored) &&
            (owner == currentProcessId() || !processExists(owner))) {
            stale.push_back(it->path());
        }
    }
    for (const fs::path& left : stale) {
        progress << "removing " << left.string() << ", left by a run of ostrel that was killed\n";
        const std::string problem = fileTree::remove(left.string());
        if (!problem.empty()) {
            progress << "cannot remove all of it: " << problem << "\n";
        }
    }
    // Named after this process, so that a later run can tell whether it is still at work.
    const std::string own = (parent / ("." + fs::path(destination).filename().string() +
                                       partialMark + std::to_string(currentProcessId())))
                                .string();
    if (!fs::create_directory(own, error)) {
        throw std::runtime_error("cannot create " + own + ": " +
                                 (error ? error.message() : std::string("it exists")));
    }
    dir = own;
}

std::string Staging::output() const {
    return dir + "/" + fs::path(destination).filename().string();
}

void Staging::replaceInTwoSteps() {
    std::error_code error;
    const std::string old = dir + "/replaced";
    fs::rename(destination, old, error);
    if (error) {
        throw std::runtime_error("cannot move the old " + destination +
                                 " aside: " + error.message());
    }
    fs::rename(output(), destination, error);
    if (error) {
        const std::string reason = error.message();
        fs::rename(old, destination, error);
        throw std::runtime_error("cannot rename the " + noun + " to " + destination + ": " +
                                 reason);
    }
}

void Staging::commit(bool replace) {
    interrupts::check();
    std::error_code error;
    const bool exists = fs::exists(fs::symlink_status(destination, error));
    if (exists && !replace) {
        throw std::runtime_error("'" + destination + "' appeared while it was built");
    }
    if (exists && fs::is_directory(fs::symlink_status(output(), error))) {
        // One step where the system has it: the old one then lies where the new one was.
        std::string reason;
        switch (exchangePaths(output(), destination, reason)) {
        case Exchange::Done: break;
        case Exchange::Unsupported: replaceInTwoSteps(); break;
        case Exchange::Failed:
            throw std::runtime_error("cannot replace " + destination + ": " + reason);
        }
    } else {
        fs::rename(output(), destination, error);
        if (error) {
            throw std::runtime_error("cannot rename the " + noun + " to " + destination + ": " +
                                     error.message());
        }
    }
    made.keep();
    const std::string problem = fileTree::remove(dir);
    dir.clear();
    if (!problem.empty()) {
        progress << "the " << noun
                 << " is in place, but what it replaced is not all removed: " << problem << "\n";
    }
}

} // namespace tool
