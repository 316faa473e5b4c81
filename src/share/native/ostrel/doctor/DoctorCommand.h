#ifndef OSTREL_DOCTORCOMMAND_H
#define OSTREL_DOCTORCOMMAND_H

// doctor/: `ostrel doctor`. DoctorCommand is the command's thin front; Doctor examines a bundle
// the way its launcher would start it, CfgReport explains its configuration, StartReport what it
// starts, RuntimeReport the runtime the launcher chooses, StartupCacheReport the start-up cache,
// InfoPlistReport the keys of its Info.plist, Diagnosis holds the findings and prints them as
// text or JSON, and
// PlatformChecks asks the system's own tools where there are any; the checks it shares with
// `ostrel bundle` are in checks/. It may use cli/, config/, formats/, runtime/, checks/ and
// cache/; never bundle/.

#include "cli/Command.h"

namespace tool {

/// `ostrel doctor`.
int doctor(const Arguments& args, Streams& streams);

} // namespace tool

#endif
