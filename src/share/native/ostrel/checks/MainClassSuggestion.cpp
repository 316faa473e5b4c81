#include "checks/MainClassSuggestion.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "cli/FileText.h"
#include "cli/NameSuggestion.h"
#include "formats/ClassFile.h"
#include "formats/Jar.h"
#include "formats/MultiRelease.h"

namespace tool::checks {

namespace {

constexpr std::size_t shownNames = 3;
/// How many of the likeliest names are read whole to see whether they declare main.
constexpr std::size_t readNames = 48;
/// Names longer than this are not measured: a distance costs the product of the lengths.
constexpr std::size_t measuredLength = 512;
constexpr std::size_t classLimit = 1 << 20;

std::string lower(const std::string& text) {
    std::string folded = text;
    for (char& c : folded) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return folded;
}

std::string packageOf(const std::string& name) {
    const std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

std::string simpleOf(const std::string& name) {
    const std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

/// How many leading package names two packages share.
std::size_t sharedPackages(const std::string& a, const std::string& b) {
    std::size_t shared = 0;
    std::string::size_type i = 0;
    while (i < a.size() && i < b.size()) {
        const std::string::size_type endA = std::min(a.find('.', i), a.size());
        const std::string::size_type endB = std::min(b.find('.', i), b.size());
        if (endA != endB || a.compare(i, endA - i, b, i, endB - i) != 0) {
            break;
        }
        ++shared;
        i = endA + 1;
    }
    return shared;
}

/// The distance of two names when it is at most farthest, else more than farthest.
std::size_t distanceWithin(const std::string& a, const std::string& b, std::size_t farthest) {
    const std::size_t apart = std::max(a.size(), b.size()) - std::min(a.size(), b.size());
    if (apart > farthest || a.size() > measuredLength || b.size() > measuredLength) {
        return farthest + 1;
    }
    return editDistance(a, b);
}

/// How a known name relates to the one asked for; the smaller the likelier.
using Rank = std::tuple<int, int, int, std::size_t, std::size_t>;

struct Candidate {
    Rank rank;
    std::string name;
    const ClassContainer* container;
};

bool isLoadable(const std::string& name) {
    const std::string simple = simpleOf(name);
    return simple != "module-info" && simple != "package-info" &&
           simple.find('$') == std::string::npos && !simple.empty();
}

/// The rank of known for wanted, or nothing when it is not near at all.
std::optional<Rank> rankOf(const std::string& wanted, const std::string& known) {
    const std::string wantedLower = lower(wanted);
    const std::string knownLower = lower(known);
    if (wantedLower == knownLower) {
        return Rank{0, 0, 0, 0, 0};
    }
    const std::string simple = simpleOf(wanted);
    const std::string other = simpleOf(known);
    const std::string simpleLower = lower(simple);
    const std::string otherLower = lower(other);
    const std::size_t farthest = std::min<std::size_t>(2, simpleLower.size() / 3);
    int kind = -1;
    std::size_t distance = 0;
    if (simpleLower == otherLower) {
        kind = 0;
    } else if ((distance = distanceWithin(simpleLower, otherLower, farthest)) <= farthest) {
        kind = 1;
    } else if ((simple.size() >= 3 && other.find(simple) != std::string::npos) ||
               (other.size() >= 3 && simple.find(other) != std::string::npos)) {
        kind = 2;
        distance = std::max(simple.size(), other.size()) - std::min(simple.size(), other.size());
    } else {
        const std::size_t whole = std::min<std::size_t>(2, wantedLower.size() / 3);
        distance = distanceWithin(wantedLower, knownLower, whole);
        if (distance > whole) {
            return std::nullopt;
        }
        kind = 3;
    }
    const std::string package = lower(packageOf(wanted));
    const std::string otherPackage = lower(packageOf(known));
    const std::size_t shared = sharedPackages(package, otherPackage);
    return Rank{1, package == otherPackage ? 0 : 1, kind, distance,
                std::numeric_limits<std::size_t>::max() - shared};
}

/// The bytes of the class files of candidates in their containers, read once per container;
/// a class that cannot be read has none.
std::map<std::string, std::string> bytesOf(const std::vector<const Candidate*>& candidates,
                                           int release) {
    std::map<const ClassContainer*, std::vector<const Candidate*>> byContainer;
    for (const Candidate* candidate : candidates) {
        byContainer[candidate->container].push_back(candidate);
    }
    std::map<std::string, std::string> bytes;
    for (const auto& group : byContainer) {
        const ClassContainer& container = *group.first;
        try {
            if (container.directory) {
                for (const Candidate* candidate : group.second) {
                    std::string file = candidate->name;
                    std::replace(file.begin(), file.end(), '.', '/');
                    bytes[candidate->name] =
                        fileText::read(container.path + "/" + file + ".class", classLimit);
                }
                continue;
            }
            // The entry that the runtime loads each class from, a multi-release one included.
            const Jar jar = Jar::read(container.path);
            const auto classes = multiRelease::classesAt(jar, release);
            std::map<std::string, std::string> entryNames;
            std::set<std::string> wanted;
            for (const Candidate* candidate : group.second) {
                const auto found = classes.find(candidate->name);
                if (found != classes.end()) {
                    entryNames[found->second->name] = candidate->name;
                    wanted.insert(found->second->name);
                }
            }
            Jar::readFiles(container.path, wanted, classLimit,
                           [&](const std::string& entry, const std::string* content) {
                               // The first of a name, as multiRelease::classesAt takes it.
                               if (content && !bytes.count(entryNames[entry])) {
                                   bytes[entryNames[entry]] = *content;
                               }
                           });
        } catch (const std::exception&) {
            // Changed since it was read: what is not read counts as no main class.
        }
    }
    return bytes;
}

} // namespace

std::vector<std::string> nearMainClasses(const std::string& name,
                                         const std::vector<const ClassContainer*>& containers,
                                         int release) {
    std::string wanted = name;
    std::replace(wanted.begin(), wanted.end(), '/', '.');
    if (wanted.size() > 6 && wanted.compare(wanted.size() - 6, 6, ".class") == 0) {
        wanted.resize(wanted.size() - 6);
    }
    if (wanted.empty()) {
        return {};
    }
    std::vector<Candidate> candidates;
    std::set<std::string> seen;
    for (const ClassContainer* container : containers) {
        for (const std::string& known : container->classes) {
            if (!isLoadable(known) || !seen.insert(known).second) {
                continue; // a class of a name is loaded from the first container that has it
            }
            if (const std::optional<Rank> rank = rankOf(wanted, known)) {
                candidates.push_back({*rank, known, container});
            }
        }
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return std::tie(a.rank, a.name) < std::tie(b.rank, b.name);
    });
    std::vector<const Candidate*> likeliest;
    for (std::size_t i = 0; i != candidates.size() && i != readNames; ++i) {
        likeliest.push_back(&candidates[i]);
    }
    const std::map<std::string, std::string> bytes = bytesOf(likeliest, release);
    std::vector<std::string> names;
    for (const Candidate* candidate : likeliest) {
        const auto found = bytes.find(candidate->name);
        if (found != bytes.end() && classFile::declaresMain(found->second)) {
            names.push_back(candidate->name);
            if (names.size() == shownNames) {
                break;
            }
        }
    }
    return names;
}

} // namespace tool::checks
