#ifndef OSTREL_BROUGHTFILES_H
#define OSTREL_BROUGHTFILES_H

#include <string>

#include "bundle/Bundle.h"

namespace tool {

/// The jars and class directories that the application's jars name in their manifests'
/// Class-Path and that lie outside what the bundle copies: absolute paths such as a
/// distribution's shared Java folder, or relative ones that leave the inputs. Each goes into
/// Contents/app/lib (lib-2 when an application file is named lib, and so on) under the name it
/// is named by (two of one name: "x.jar", "x-2.jar"; ':', '$'
/// and line breaks made '_') and onto the configured class path, so that the bundle starts on a
/// Mac that lacks them. The manifests themselves stay as they are: there the runtime passes
/// over what they name, which the class path holds.
namespace broughtFiles {

/// AppFile::option of a brought file; its AppFile::name is "lib/NAME" (or "lib-2/NAME", ...).
extern const char* const option;

/// Follows the Class-Path of every jar of the planned class path (the main jar's, for a main
/// jar) as the runtime would from the bundle, and, for each entry that leads outside what is
/// copied, where the runtime finds it on this machine: adds an AppFile for what exists there,
/// and its $APPDIR/lib/NAME to build.config's class path. A main jar's start then takes its
/// Main-Class with that class path instead (-jar would ignore it), with the Add-Opens,
/// Add-Exports and Enable-Native-Access of its manifest as JVM options. Writes a warning line
/// for an entry that names nothing, or a URL the runtime passes over. Throws UsageError for a
/// class directory it would bring into a bundle with a start-up cache, and std::runtime_error
/// when the manifests name more than the walk's limits.
void plan(BundleBuild& build);

/// Copies the brought files into the staged bundle's Contents/app/lib (or lib-2, ...), with one
/// progress line;
/// nothing when there are none.
void copy(const BundleBuild& build);

} // namespace broughtFiles

} // namespace tool

#endif
