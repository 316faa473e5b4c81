#ifndef OSTREL_PLATFORMCHECKS_H
#define OSTREL_PLATFORMCHECKS_H

#include <string>

namespace tool {

struct Diagnosis;

/// The doctor's checks that need the system's own tools; on a system without them they add
/// nothing.
namespace platform {

/// The system's verdict on the property list's syntax (plutil -lint on macOS).
void checkInfoPlistSyntax(const std::string& plistPath, Diagnosis& diagnosis);

/// Whether the launcher is signed with the hardened runtime, and if so whether its entitlements
/// allow the JVM's code generation (codesign on macOS).
void checkSigning(const std::string& launcherPath, Diagnosis& diagnosis);

} // namespace platform

} // namespace tool

#endif
