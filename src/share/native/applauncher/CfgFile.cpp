#include "CfgFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ErrorHandling.h"
#include "FileUtils.h"
#include "tstrings.h"

namespace {

typedef CfgFile::Id<CfgFile::SectionNameTag> SectionId;
typedef CfgFile::Id<CfgFile::PropertyNameTag> PropertyId;
typedef std::map<SectionId, CfgFile::PropertyMap> SectionMap;

const SectionId UnknownSection("");

// Reads a file line by line, bytes unchanged. C stdio rather than a file stream: a stream cannot
// tell a read error from the end of the file on every platform (a directory opens and then reads
// as an empty file), while ferror() can.
class LineReader {
public:
    explicit LineReader(const std::string& path)
        : file(std::fopen(path.c_str(), "rb")), pos(0), len(0), failed(false) {}
    ~LineReader() {
        if (file) {
            std::fclose(file);
        }
    }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool isOpen() const { return file != nullptr; }

    // The next line without its line feed; false once reading stopped, at the end or on an
    // error. A line feed at the very end does not start a further line.
    bool next(std::string& line) {
        line.clear();
        for (;;) {
            if (pos == len && !fill()) {
                return !failed && !line.empty();
            }
            const char* const start = buffer + pos;
            const void* const feed = std::memchr(start, '\n', len - pos);
            if (feed) {
                const std::size_t count = static_cast<const char*>(feed) - start;
                line.append(start, count);
                pos += count + 1;
                return true;
            }
            line.append(start, len - pos);
            pos = len;
        }
    }

    // Whether reading stopped on an error, and the C library's text for it, taken at once.
    bool hasFailed() const { return failed; }
    const std::string& errorText() const { return error; }

private:
    bool fill() {
        if (failed) {
            return false;
        }
        len = std::fread(buffer, 1, sizeof(buffer), file);
        pos = 0;
        if (std::ferror(file)) {
            error = lastCRTError();
            failed = true;
            return false;
        }
        return len > 0;
    }

    std::FILE* file;
    char buffer[8 * 1024];
    std::size_t pos;
    std::size_t len;
    bool failed;
    std::string error;
};

// In the order in which a header's name is compared with them.
const SectionId knownSections[] = {
    SectionName::Application,       SectionName::JavaOptions,
    SectionName::AppCDSJavaOptions, SectionName::AppCDSGenerateCacheJavaOptions,
    SectionName::ArgOptions,
};

const PropertyId knownProperties[] = {
    PropertyName::version,   PropertyName::mainjar,     PropertyName::mainmodule,
    PropertyName::mainclass, PropertyName::classpath,   PropertyName::modulepath,
    PropertyName::runtime,   PropertyName::splash,      PropertyName::memory,
    PropertyName::arguments, PropertyName::javaOptions,
};

// Names from the file are compared as std::string so that an embedded NUL byte makes them differ
// from every known name instead of cutting them short.
template <class Id, std::size_t N>
const Id* findName(const Id (&names)[N], const std::string& name) {
    for (const Id& id : names) {
        if (id.name() == name) {
            return &id;
        }
    }
    return nullptr;
}

// Stores the finished block. A repeated section is replaced by its later block, not merged with
// it; a block without recognised properties leaves the section as it was.
class PurgeSection {
public:
    PurgeSection(SectionId& section, CfgFile::PropertyMap& block, SectionMap& sections,
                 CfgFile::LoadObserver* observer)
        : section(section), block(block), sections(sections), observer(observer), headerLine(0) {}

    void operator()() {
        if (section != UnknownSection && !block.empty()) {
            if (observer) {
                observer->blockStored(headerLine, section, sections.count(section) != 0);
            }
            sections[section].swap(block);
            section = UnknownSection;
            block.clear();
        }
    }

    /// The line of the header that opened the pending block.
    void startedAt(std::int64_t line) { headerLine = line; }

private:
    SectionId& section;
    CfgFile::PropertyMap& block;
    SectionMap& sections;
    CfgFile::LoadObserver* observer;
    std::int64_t headerLine;
};

// Adds one value to the pending block; unknown sections and properties are dropped silently.
class AddProperty {
public:
    AddProperty(const SectionId& section, CfgFile::PropertyMap& block,
                CfgFile::LoadObserver* observer)
        : section(section), block(block), observer(observer), seenHeader(false) {}

    void operator()(const std::string& name, const std::string& value) {
        if (section == UnknownSection) {
            return;
        }
        if (const PropertyId* property = findName(knownProperties, name)) {
            block[*property].push_back(value);
        }
    }

    /// The same, telling the observer what became of the line.
    void operator()(const std::string& name, const std::string& value, std::int64_t line,
                    bool hasSeparator) {
        typedef CfgFile::LoadObserver::Skip Skip;
        if (section == UnknownSection) {
            observer->lineSkipped(line,
                                  seenHeader ? Skip::InUnknownSection : Skip::BeforeFirstSection,
                                  name, value, hasSeparator);
            return;
        }
        if (const PropertyId* property = findName(knownProperties, name)) {
            block[*property].push_back(value);
            observer->propertyAdded(line, section, *property, value, hasSeparator);
        } else {
            observer->lineSkipped(line, Skip::UnknownProperty, name, value, hasSeparator);
        }
    }

    void sawHeader() { seenHeader = true; }

private:
    const SectionId& section;
    CfgFile::PropertyMap& block;
    CfgFile::LoadObserver* observer;
    bool seenHeader;
};

// --- Macro expansion -------------------------------------------------------------------------
//
// A value is expanded by passes until a pass changes nothing. With replacement texts that bring
// macro names back that point may never come, so each pass also looks for a piece of the value
// that provably grows forever, and a work limit stops whatever that look cannot decide.
//
// Separators are the bytes that occur in no macro name. No occurrence of a name can span a
// separator, so a pass treats the runs between separators independently: for a separator s,
// pass(X s Y) == pass(X) s pass(Y). A pass is therefore done run by run, and a run without
// separators is called a segment. If a segment's own pass result is longer than the segment and
// holds the segment again as one of its segments, that result holds its own pass result in the
// same way, and so on: the piece grows by at least one byte per pass and stays a piece of the
// value, so the value never stops changing. Reporting this is never wrong, and it finds the real
// case (a directory whose name contains a macro name, so that the macro's replacement contains the
// macro) within the first passes. Whatever else keeps changing (growth without separators, cycles,
// names brought together byte by byte) is stopped by the work limit.

// The work allowed for one value: the sum of the lengths of its pass results, each pass counting
// at least passCost. It bounds time (tens of milliseconds) and memory; it is four times the
// largest command line with which macOS starts a process, so no value that a launch can use is
// cut short.
const std::size_t maxExpansionWork = 4 * 1024 * 1024;
const std::size_t passCost = 256;

class MacroExpander {
public:
    explicit MacroExpander(const CfgFile::MacroMap& macros)
        : macros(macros), inName(), shortestName(std::string::npos) {
        for (const auto& macro : macros) {
            for (const char c : macro.first) {
                inName[static_cast<unsigned char>(c)] = true;
            }
            if (!macro.first.empty()) {
                shortestName = std::min(shortestName, macro.first.size());
            }
        }
    }

    std::string expand(const std::string& value) const {
        std::string current = value;
        std::size_t work = 0;
        for (std::size_t passes = 1;; ++passes) {
            std::string next;
            next.reserve(current.size());
            std::string::size_type begin = 0;
            for (;;) {
                const std::string::size_type end = segmentEnd(current, begin);
                if (end - begin < shortestName) {
                    next.append(current, begin, end - begin);
                } else {
                    const std::string segment = current.substr(begin, end - begin);
                    const std::string image = pass(segment);
                    if (image.size() > segment.size() && hasSegment(image, segment)) {
                        throw makeException(tstrings::any() << "Failed to expand macros in \""
                                                            << value << "\": \"" << segment
                                                            << "\" reappears in its own expansion",
                                            SOURCE_CODE_POS_HERE);
                    }
                    next += image;
                }
                if (end == current.size()) {
                    break;
                }
                next += current[end];
                begin = end + 1;
            }
            if (next == current) {
                return next;
            }
            work += std::max(next.size(), passCost);
            if (work > maxExpansionWork) {
                throw makeException(tstrings::any()
                                        << "Failed to expand macros in \"" << value
                                        << "\": still changing after " << passes << " passes",
                                    SOURCE_CODE_POS_HERE);
            }
            current.swap(next);
        }
    }

private:
    // The end of the segment that starts at begin: the next separator, or the end of str.
    std::string::size_type segmentEnd(const std::string& str, std::string::size_type begin) const {
        while (begin < str.size() && inName[static_cast<unsigned char>(str[begin])]) {
            ++begin;
        }
        return begin;
    }

    bool hasSegment(const std::string& str, const std::string& segment) const {
        std::string::size_type begin = 0;
        for (;;) {
            const std::string::size_type end = segmentEnd(str, begin);
            if (end - begin == segment.size() && str.compare(begin, end - begin, segment) == 0) {
                return true;
            }
            if (end == str.size()) {
                return false;
            }
            begin = end + 1;
        }
    }

    // Every macro in name order, each on the result of the one before.
    std::string pass(const std::string& value) const {
        std::string result = value;
        for (const auto& macro : macros) {
            result = tstrings::replace(result, macro.first, macro.second);
        }
        return result;
    }

    const CfgFile::MacroMap& macros;
    bool inName[256];
    std::size_t shortestName;
};

} // namespace

const CfgFile::PropertyMap& CfgFile::getProperties(const Id<SectionNameTag>& section) const {
    const SectionMap::const_iterator it = sections.find(section);
    return it == sections.end() ? emptyProperties : it->second;
}

CfgFile& CfgFile::setPropertyValue(const Id<SectionNameTag>& section,
                                   const Id<PropertyNameTag>& property,
                                   const std::vector<std::string>& values) {
    sections[section][property] = values;
    return *this;
}

CfgFile CfgFile::expandMacros(const MacroMap& macros) const {
    CfgFile copy(*this);
    const MacroExpander expander(macros);
    for (auto& section : copy.sections) {
        for (auto& property : section.second) {
            for (std::string& value : property.second) {
                value = expander.expand(value);
            }
        }
    }
    return copy;
}

std::string CfgFile::asString(const PropertyMap::value_type& property) {
    if (property.second.empty()) {
        return std::string();
    }
    return property.second.back();
}

std::string CfgFile::asPathList(const PropertyMap::value_type& property) {
    return tstrings::join(property.second.begin(), property.second.end(),
                          std::string(1, FileUtils::pathSeparator));
}

CfgFile CfgFile::load(const std::string& path) {
    return load(path, nullptr);
}

CfgFile CfgFile::load(const std::string& path, LoadObserver& observer) {
    return load(path, &observer);
}

CfgFile CfgFile::load(const std::string& path, LoadObserver* observer) {
    LineReader input(path);
    if (!input.isOpen()) {
        throw makeException(tstrings::any()
                                << "Error opening \"" << path << "\" file: " << lastCRTError(),
                            SOURCE_CODE_POS_HERE);
    }

    SectionId section = UnknownSection;
    PropertyMap block;
    SectionMap sections;
    PurgeSection purgeSection(section, block, sections, observer);
    AddProperty addProperty(section, block, observer);

    // 64 bits, so that no file is long enough to make the count overflow.
    std::int64_t lineNumber = 0;
    std::string line;
    while (input.next(line)) {
        ++lineNumber;
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            const std::string::size_type close = line.rfind(']');
            if (close == std::string::npos) {
                if (observer) {
                    observer->headerUnclosed(lineNumber);
                }
                throw makeException(tstrings::any() << "Error parsing [" << path << "] file at "
                                                    << lineNumber << ": Missing ']' character",
                                    SOURCE_CODE_POS_HERE);
            }
            purgeSection();
            const std::string name = line.substr(1, close - 1);
            const SectionId* known = findName(knownSections, name);
            section = known ? *known : UnknownSection;
            if (observer) {
                purgeSection.startedAt(lineNumber);
                addProperty.sawHeader();
                observer->sectionHeader(lineNumber, name, known != nullptr);
            }
            continue;
        }
        std::string::size_type separator = line.find('=');
        while (separator != std::string::npos && separator > 0 && line[separator - 1] == '\\') {
            separator = line.find('=', separator + 1);
        }
        if (observer) {
            if (separator == std::string::npos) {
                addProperty(line, std::string(), lineNumber, false);
            } else {
                addProperty(line.substr(0, separator), line.substr(separator + 1), lineNumber,
                            true);
            }
        } else if (separator == std::string::npos) {
            addProperty(line, std::string());
        } else {
            addProperty(line.substr(0, separator), line.substr(separator + 1));
        }
    }

    if (input.hasFailed()) {
        throw makeException(tstrings::any() << "Failed to read \"" << path
                                            << "\" file up to the end: " << input.errorText(),
                            SOURCE_CODE_POS_HERE);
    }
    purgeSection();

    CfgFile result;
    result.sections.swap(sections);
    return result;
}
