#ifndef OSTREL_CFGREPORT_H
#define OSTREL_CFGREPORT_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CfgFile.h"

namespace tool {

struct Diagnosis;

/// Turns what the parser passes over in a configuration file into findings, with their lines,
/// and keeps the line of every value that the configuration ends up holding.
class CfgReport : public CfgFile::LoadObserver {
public:
    typedef CfgFile::Id<CfgFile::SectionNameTag> SectionId;
    typedef CfgFile::Id<CfgFile::PropertyNameTag> PropertyId;

    /// Adds findings to diagnosis, which must outlive the report.
    explicit CfgReport(Diagnosis& diagnosis) : diagnosis(diagnosis) {}

    void sectionHeader(std::int64_t line, const std::string& name, bool known) override;
    void propertyAdded(std::int64_t line, const SectionId& section, const PropertyId& property,
                       const std::string& value, bool hasSeparator) override;
    void lineSkipped(std::int64_t line, Skip reason, const std::string& name,
                     const std::string& value, bool hasSeparator) override;
    void blockStored(std::int64_t headerLine, const SectionId& section, bool replaced) override;
    void headerUnclosed(std::int64_t line) override { failedLine = line; }

    /// The line at which loading stopped with an error, if it did at a line.
    const std::optional<std::int64_t>& getFailedLine() const { return failedLine; }

    /// After loading: the line of the index-th value that the configuration holds for the
    /// property, or of its last value; none when there is no such value.
    std::optional<std::int64_t> lineOf(const SectionId& section, const PropertyId& property,
                                       std::size_t index) const;
    std::optional<std::int64_t> lastLineOf(const SectionId& section,
                                           const PropertyId& property) const;

private:
    typedef std::map<std::string, std::vector<std::int64_t>> PropertyLines;

    void unknownProperty(std::int64_t line, const std::string& name, bool hasSeparator);
    void checkValue(std::int64_t line, const PropertyId& property, const std::string& value);
    const std::vector<std::int64_t>* linesOf(const SectionId& section,
                                             const PropertyId& property) const;

    Diagnosis& diagnosis;
    PropertyLines pending; ///< of the block being read
    std::map<std::string, PropertyLines> stored;
    std::map<std::string, std::int64_t> storedHeader;
    std::optional<std::int64_t> unknownSection;
    std::optional<std::int64_t> failedLine;
    bool bomHidesHeader = false;
};

} // namespace tool

#endif
