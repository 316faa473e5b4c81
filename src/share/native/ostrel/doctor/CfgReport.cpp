/*
 * Collects what the configuration parser reports while it loads a file: complaints go to the
 * Diagnosis at once, line numbers into maps that answer queries afterwards. The lines of the block
 * being read gather in pending; blockStored() moves them to stored under the section's name, where
 * lineOf() and lastLineOf() look. unknownSection and bomHidesHeader carry what an earlier line
 * revealed to the messages about later ones. The parser must report a block as stored before it
 * reports the next header, because sectionHeader() empties pending.
 */
#include "doctor/CfgReport.h"

#include "cli/Interrupts.h"
#include "cli/NameSuggestion.h"
#include "cli/Quoted.h"
#include "config/CfgVocabulary.h"
#include "doctor/Diagnosis.h"

namespace tool {

namespace {

// lineSkipped() compares and cuts exactly three bytes for it, so its length must stay 3.
const char* const byteOrderMark = "\xEF\xBB\xBF";

std::string bracketed(const CfgReport::SectionId& section) {
    return "[" + section.name() + "]";
}

// The carriage return counts as blank too, so an empty line of a CRLF file brings no finding.
bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r") == std::string::npos;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

/// quoted() without the quotes.
std::string printable(const std::string& text) {
    const std::string q = quoted(text);
    return q.substr(1, q.size() - 2);
}

} // namespace

// Each line's report looks for a signal: a long configuration must not keep the doctor from
// its interrupt.
void CfgReport::sectionHeader(std::int64_t line, const std::string& name, bool known) {
    interrupts::check();
    // Lines of a block that was not stored must not count towards the next one.
    pending.clear();
    if (known) {
        unknownSection.reset();
        return;
    }
    // Kept for lineSkipped(), which names this header's line when it reports a line ignored
    // beneath it.
    unknownSection = line;
    std::string message = "unknown section [" + printable(name) + "]: its lines are ignored";
    const std::string suggestion = suggestName(name, cfg::sectionNames());
    if (!suggestion.empty()) {
        message += "; did you mean [" + suggestion + "]?";
    }
    diagnosis.add(Severity::Warning, message, line);
}

void CfgReport::propertyAdded(std::int64_t line, const SectionId& section,
                              const PropertyId& property, const std::string& value,
                              bool hasSeparator) {
    interrupts::check();
    const std::string name = property.name();
    pending[name].push_back(line);
    if (!hasSeparator) {
        diagnosis.add(Severity::Warning,
                      "the line has no '=': it is read as " + name + " with an empty value", line);
    }
    // Null for a property that the launcher reads nowhere; there is then no section to recommend.
    const SectionId* reader = cfg::readerSection(property);
    if (reader && *reader != section) {
        diagnosis.add(Severity::Warning,
                      name + " in " + bracketed(section) +
                          " is not read by the launcher: it belongs in " + bracketed(*reader),
                      line);
    }
    checkValue(line, property, value);
}

void CfgReport::lineSkipped(std::int64_t line, Skip reason, const std::string& name,
                            const std::string& value, bool hasSeparator) {
    interrupts::check();
    // The line put together again from its parts, without a '=' that was not there.
    const std::string text = hasSeparator ? name + "=" + value : name;
    if (line == 1 && text.compare(0, 3, byteOrderMark) == 0) {
        // Stays set for the lines that follow: those skipped before the first recognised header
        // are then put down to the mark, not to their place in the file.
        bomHidesHeader = text.size() > 3 && text[3] == '[';
        diagnosis.add(Severity::Error,
                      "the file begins with a UTF-8 byte-order mark: the launcher reads " +
                          quoted(text.substr(3)) +
                          (bomHidesHeader ? " as text, not as a section header"
                                          : " with the mark as part of it") +
                          "; save the file without the mark",
                      line);
        return;
    }
    if (isBlank(text)) {
        return;
    }
    switch (reason) {
    case Skip::BeforeFirstSection:
        diagnosis.add(Severity::Warning,
                      bomHidesHeader
                          ? "ignored: the byte-order mark hides the header of its section"
                          : "text before the first section header is ignored: " + quoted(text),
                      line);
        break;
    case Skip::InUnknownSection:
        diagnosis.add(Severity::Warning,
                      "ignored: it belongs to the unknown section of line " +
                          std::to_string(unknownSection.value_or(0)),
                      line);
        break;
    case Skip::UnknownProperty: unknownProperty(line, name, hasSeparator); break;
    }
}

void CfgReport::blockStored(std::int64_t headerLine, const SectionId& section, bool replaced) {
    const std::string name = section.name();
    // storedHeader still holds the earlier block's line here, so the message has to be built
    // before the assignment below.
    if (replaced) {
        diagnosis.add(Severity::Warning,
                      bracketed(section) + " appears again: this block replaces the one of line " +
                          std::to_string(storedHeader[name]) +
                          ", whose properties are dropped (blocks are not merged)",
                      headerLine);
    }
    storedHeader[name] = headerLine;
    // Replaces the earlier block's lines as a whole, as the values themselves are replaced, so
    // that indexes keep matching.
    stored[name] = pending;
    pending.clear();
}

// The pointer leads into stored and holds until the section is stored again; null when the section
// or the property has no line.
const std::vector<std::int64_t>* CfgReport::linesOf(const SectionId& section,
                                                    const PropertyId& property) const {
    const auto s = stored.find(section.name());
    if (s == stored.end()) {
        return nullptr;
    }
    const auto p = s->second.find(property.name());
    return p == s->second.end() ? nullptr : &p->second;
}

std::optional<std::int64_t> CfgReport::lineOf(const SectionId& section, const PropertyId& property,
                                              std::size_t index) const {
    const std::vector<std::int64_t>* lines = linesOf(section, property);
    if (!lines || index >= lines->size()) {
        return std::nullopt;
    }
    return (*lines)[index];
}

std::optional<std::int64_t> CfgReport::lastLineOf(const SectionId& section,
                                                  const PropertyId& property) const {
    const std::vector<std::int64_t>* lines = linesOf(section, property);
    if (!lines || lines->empty()) {
        return std::nullopt;
    }
    return lines->back();
}

void CfgReport::unknownProperty(std::int64_t line, const std::string& name, bool hasSeparator) {
    // A '#' line gets the hint about comments alone: a name suggested for its text would mislead.
    if (!name.empty() && name[0] == '#') {
        diagnosis.add(Severity::Warning, "ignored: a comment starts with ';', not with '#'", line);
        return;
    }
    std::string message = hasSeparator ? "unknown property " + quoted(name) + " is ignored"
                                       : "the line has no '=' and is ignored: " + quoted(name);
    const std::string suggestion = suggestName(name, cfg::propertyNames());
    if (!suggestion.empty()) {
        message += "; did you mean \"" + suggestion + "\"?";
        // Such spaces stay in the name, so "app.version =1" does not match although it looks
        // right.
        if (hasSeparator && !name.empty() && (isSpace(name.front()) || isSpace(name.back()))) {
            message += " (spaces before '=' belong to the name)";
        }
    }
    diagnosis.add(Severity::Warning, message, line);
}

void CfgReport::checkValue(std::int64_t line, const PropertyId& property,
                           const std::string& value) {
    const std::string name = property.name();
    // Comes first and ends the check: with a carriage return as the last character, the test below
    // could not see a space before it.
    if (!value.empty() && value.back() == '\r') {
        // Names, paths and options break; an argument or an unread value only looks odd.
        const bool breaks = cfg::readerSection(property) != nullptr &&
                            property != PropertyName::arguments;
        diagnosis.add(breaks ? Severity::Error : Severity::Warning,
                      "the value of " + name +
                          " ends in a carriage return (the file has CRLF line ends): it is used "
                          "as " +
                          quoted(value) + "; save the file with LF line ends",
                      line);
        return;
    }
    if (cfg::isNameOrPath(property) && !value.empty() &&
        (isSpace(value.front()) || isSpace(value.back()))) {
        // A name with a space is never found; a path with one may still exist.
        const bool breaks = property == PropertyName::mainclass ||
                            property == PropertyName::mainmodule ||
                            property == PropertyName::mainjar;
        // A value with a space at both ends is reported once, as beginning with one.
        diagnosis.add(breaks ? Severity::Error : Severity::Warning,
                      "the value of " + name + " " + (isSpace(value.front()) ? "begins" : "ends") +
                          " with a space: it is used as " + quoted(value) + "; remove the spaces",
                      line);
    }
}

} // namespace tool
