#ifndef OSTREL_DOCTOR_H
#define OSTREL_DOCTOR_H

#include <cstdint>
#include <string>
#include <vector>

#include "doctor/Diagnosis.h"

namespace tool {

/// Examines a bundle as its launcher would start it, with the launcher's own code for every
/// choice: the layout, the parser, macro expansion, runtime and library choice, the JVM command
/// line and the block handed to JLI_Launch. Changes nothing of the bundle (the scans of its jars
/// are kept in the user's cache, as ostrel bundle keeps them) and starts nothing but, when
/// asked, the bundle's own bin/java with --dry-run.
class Doctor {
public:
    /// path: NAME.app, the launcher in it, or a link to either. args: what the launcher would
    /// get after its name.
    Doctor(std::string path, std::vector<std::string> args);

    /// The largest configuration file examined: one takes a few kilobytes, a class path of
    /// thousands of jars some hundred. The launcher reads any size.
    static constexpr std::uintmax_t maximumConfigurationSize = 1 << 20;

    /// Also runs the runtime's bin/java with the JVM command line and --dry-run.
    Doctor& checkJvm(bool on);

    /// Examines no configuration file larger than bytes (maximumConfigurationSize by default):
    /// a larger one is an error, and nothing after the bundle is checked.
    Doctor& configurationLimit(std::uintmax_t bytes);

    /// Throws UsageError when path does not exist or is no bundle or launcher in one.
    Diagnosis examine() const;

private:
    std::string path;
    std::vector<std::string> args;
    bool withJvmCheck = false;
    std::uintmax_t cfgLimit = maximumConfigurationSize;
};

} // namespace tool

#endif
