#ifndef OSTREL_STARTREPORT_H
#define OSTREL_STARTREPORT_H

#include "doctor/CfgReport.h"

namespace tool {

struct Diagnosis;

/// The doctor's findings on what the configuration cfg (expanded) starts, on the lines of
/// report: a single-valued property given more than once, nothing to start or more than one
/// thing, and the paths it names (class path and module path entries, the main jar, the splash
/// image) that are relative or do not exist.
void reportStart(const CfgFile& cfg, const CfgReport& report, Diagnosis& d);

} // namespace tool

#endif
