/*
 * Looks up misspelt names in two lists of known ones and compares the suggestion, which is empty
 * when nothing is close enough. Case and spaces are forgiven, and up to two letters may be off.
 */
#include "cli/NameSuggestion.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::vector<std::string> sections = {"Application", "JavaOptions", "AppCDSJavaOptions",
                                           "AppCDSGenerateCacheJavaOptions", "ArgOptions"};
const std::vector<std::string> properties = {"app.version",   "app.mainjar",   "app.mainmodule",
                                             "app.mainclass", "app.classpath", "app.modulepath",
                                             "app.runtime",   "app.splash",    "app.memory",
                                             "arguments",     "java-options"};

TEST(NameSuggestionTest, CaseSpacesAndOneOrTwoLettersOff) {
    // "app.mianclas" is two off, one swap and one missing letter, and still matches.
    // "app.mainclazzz" is three off, two changed letters and one added, and gets nothing. The
    // empty name and the one of 10000 letters must also come back without a suggestion.
    const struct {
        std::string name;
        const std::vector<std::string>& known;
        std::string suggestion;
    } cases[] = {
        {"Aplication", sections, "Application"},
        {" Application ", sections, "Application"},
        {"application", sections, "Application"},
        {"Applicaiton", sections, "Application"}, // swapped letters count one
        {"JavaOption", sections, "JavaOptions"},
        {"app.mainClass", properties, "app.mainclass"},
        {"app.mainclass ", properties, "app.mainclass"},
        {"app.main class", properties, "app.mainclass"},
        {"app.mianclas", properties, "app.mainclass"}, // two off
        {"app.mainclazzz", properties, ""},            // three off
        {"java-option", properties, "java-options"},
        {"Hello", properties, ""},
        {"ab", properties, ""}, // too short to be a typo of anything
        {"", properties, ""},
        {std::string(10000, 'a'), properties, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.suggestion, tool::suggestName(c.name, c.known)) << "'" << c.name << "'";
    }
}

} // namespace
