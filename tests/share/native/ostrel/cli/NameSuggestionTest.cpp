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

TEST(NameSuggestionTest, NearNamesClosestFirstUpToTheLimit) {
    const std::vector<std::string> modules = {"java.sql.rowset", "java.xml", "java.sql", "java.sq1",
                                              "jdk.sctp"};
    EXPECT_EQ((std::vector<std::string>{"java.sql", "java.sq1"}),
              tool::nearNames("java.sqll", modules, 3));
    EXPECT_EQ(std::vector<std::string>{"java.sql"}, tool::nearNames("java.sqll", modules, 1));
    EXPECT_EQ(std::vector<std::string>{}, tool::nearNames("java.sqll", modules, 0));
    EXPECT_EQ(std::vector<std::string>{}, tool::nearNames("com.example", modules, 3));
}

} // namespace
