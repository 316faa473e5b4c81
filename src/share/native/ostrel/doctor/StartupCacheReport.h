#ifndef OSTREL_STARTUPCACHEREPORT_H
#define OSTREL_STARTUPCACHEREPORT_H

#include <string>

class CfgFile;

namespace tool {

struct Diagnosis;

/// The doctor's findings on the start-up cache that ostrel bundle --startup-cache made, when the
/// configuration cfg (expanded) names one: the file after the last -XX:AOTCache= or
/// -XX:SharedArchiveFile= (its top archive) whose record lies beside it. A cache the runtime
/// cannot use costs start-up time; one made from other jars than those the bundle at bundleRoot
/// now has may run old classes.
void reportStartupCache(const CfgFile& cfg, const std::string& bundleRoot, Diagnosis& d);

} // namespace tool

#endif
