#ifndef OSTREL_APPCONFIG_H
#define OSTREL_APPCONFIG_H

// config/: the launcher configuration as the tool writes, edits and explains it. It owns the
// configuration's values and text (AppConfig, CfgText) and what the launcher makes of each name
// (CfgVocabulary), and it uses the launcher's own parser (CfgFile) so that what the tool writes is
// what the launcher reads. It may use cli/; no command folder is included from here.

#include <string>
#include <vector>

namespace tool {

/// The values of a bundle's launcher configuration (Contents/app/NAME.cfg), as the launcher's
/// parser gives them back: paths with their $APPDIR macro unexpanded.
struct AppConfig {
    std::string version;
    std::vector<std::string> classPath; ///< one app.classpath value each
    std::string modulePath;             ///< one app.modulepath value, ':'-joined
    std::string mainJar;
    std::string mainModule;
    std::string mainClass;
    std::string splash;
    std::vector<std::string> javaOptions;
    std::vector<std::string> arguments;

    /// This configuration with more JVM options after its own (a training run's, for one).
    AppConfig withJavaOptions(const std::vector<std::string>& more) const;
};

/// The configuration file's text. Empty values are left out, except arguments and options.
std::string configurationText(const AppConfig& config);

/// Writes the configuration to path, reads it back with the launcher's own parser and throws
/// std::runtime_error unless every value came back exactly as given.
void writeConfiguration(const std::string& path, const AppConfig& config);

} // namespace tool

#endif
