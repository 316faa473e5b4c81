/*
 * Turns an AppConfig into the text of a configuration file and checks that text by a round trip.
 * writeConfiguration writes what configurationText builds, loads the file again through CfgFile
 * and compares it, section by section, with the CfgFile that expectedFile builds straight from the
 * same values. Text and expectation are two parallel mappings of the same fields, so a new field
 * has to go into both, under matching keys.
 */
#include "config/AppConfig.h"

#include <fstream>
#include <stdexcept>

#include "CfgFile.h"

namespace tool {

namespace {

// The value goes in unescaped, so one that holds a line break becomes two lines of the file. The
// read-back in writeConfiguration is the check on what the parser makes of it.
void addLine(std::string& text, const char* key, const std::string& value) {
    text += key;
    text += '=';
    text += value;
    text += '\n';
}

void addIfGiven(std::string& text, const char* key, const std::string& value) {
    if (!value.empty()) {
        addLine(text, key, value);
    }
}

/// What the launcher's parser should give back for this configuration.
CfgFile expectedFile(const AppConfig& config) {
    CfgFile cfg;
    const auto set = [&cfg](const CfgFile::Id<CfgFile::SectionNameTag>& section,
                            const CfgFile::Id<CfgFile::PropertyNameTag>& property,
                            const std::vector<std::string>& values) {
        // A property without values stays unset here because configurationText writes no line for
        // it.
        if (!values.empty()) {
            cfg.setPropertyValue(section, property, values);
        }
    };
    // Maps an empty string to no values at all, the counterpart of addIfGiven; otherwise the
    // expectation would hold one empty value that the file lacks.
    const auto one = [](const std::string& value) {
        return value.empty() ? std::vector<std::string>() : std::vector<std::string>{value};
    };
    set(SectionName::Application, PropertyName::version, one(config.version));
    set(SectionName::Application, PropertyName::classpath, config.classPath);
    set(SectionName::Application, PropertyName::modulepath, one(config.modulePath));
    set(SectionName::Application, PropertyName::mainjar, one(config.mainJar));
    set(SectionName::Application, PropertyName::mainmodule, one(config.mainModule));
    set(SectionName::Application, PropertyName::mainclass, one(config.mainClass));
    set(SectionName::Application, PropertyName::splash, one(config.splash));
    set(SectionName::JavaOptions, PropertyName::javaOptions, config.javaOptions);
    set(SectionName::ArgOptions, PropertyName::arguments, config.arguments);
    return cfg;
}

bool sameSection(const CfgFile& a, const CfgFile& b,
                 const CfgFile::Id<CfgFile::SectionNameTag>& section) {
    return a.getProperties(section) == b.getProperties(section);
}

} // namespace

AppConfig AppConfig::withJavaOptions(const std::vector<std::string>& more) const {
    AppConfig copy(*this);
    copy.javaOptions.insert(copy.javaOptions.end(), more.begin(), more.end());
    return copy;
}

std::string configurationText(const AppConfig& config) {
    std::string text = "[Application]\n";
    addIfGiven(text, "app.version", config.version);
    // One line per entry, in order. Unlike the single values, an empty entry is still written, and
    // expectedFile keeps it too.
    for (const std::string& entry : config.classPath) {
        addLine(text, "app.classpath", entry);
    }
    addIfGiven(text, "app.modulepath", config.modulePath);
    addIfGiven(text, "app.mainjar", config.mainJar);
    addIfGiven(text, "app.mainmodule", config.mainModule);
    addIfGiven(text, "app.mainclass", config.mainClass);
    addIfGiven(text, "app.splash", config.splash);
    if (!config.javaOptions.empty()) {
        text += "\n[JavaOptions]\n";
        for (const std::string& option : config.javaOptions) {
            addLine(text, "java-options", option);
        }
    }
    if (!config.arguments.empty()) {
        text += "\n[ArgOptions]\n";
        for (const std::string& argument : config.arguments) {
            addLine(text, "arguments", argument);
        }
    }
    return text;
}

void writeConfiguration(const std::string& path, const AppConfig& config) {
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << configurationText(config);
        // Closing flushes the buffer, so the stream is tested only afterwards: a full disk may
        // show up no earlier than here.
        file.close();
        if (!file) {
            throw std::runtime_error("cannot write " + path);
        }
    }
    // The file is closed by now, so the parser sees its whole content. When the reading or the
    // comparison fails, the written file stays at path.
    CfgFile loaded;
    try {
        loaded = CfgFile::load(path);
    } catch (const std::exception& e) {
        throw std::runtime_error("the launcher cannot read the configuration " + path + ": " +
                                 e.what());
    }
    const CfgFile expected = expectedFile(config);
    // expectedFile sets nothing in the two AppCDS sections, so a value that turns up there after
    // loading counts as a difference too.
    for (const auto& section :
         {SectionName::Application, SectionName::JavaOptions, SectionName::AppCDSJavaOptions,
          SectionName::AppCDSGenerateCacheJavaOptions, SectionName::ArgOptions}) {
        if (!sameSection(loaded, expected, section)) {
            throw std::runtime_error("the launcher reads other values from " + path +
                                     " than were written, in [" + section.name() + "]");
        }
    }
}

} // namespace tool
