#ifndef OSTREL_MAINCLASSSUGGESTION_H
#define OSTREL_MAINCLASSSUGGESTION_H

#include <string>
#include <vector>

#include "checks/AppClasses.h"

namespace tool::checks {

/// Up to three classes of containers that a user who named a main class that is not there
/// probably meant, the likeliest first: classes that declare public static void main(String[])
/// (classFile::declaresMain), no nested ones (a '$' in the simple name). Likeliest is the same
/// name in another case (JEdit for jEdit); then, in the same package before others, a simple
/// name equal but for case, a few letters off (Mian), or holding the name or held by it
/// (Main in GroovyMain); then a whole name a few letters off. '/' counts as '.', and a
/// ".class" at the end is ignored. Only the likeliest few dozen names are read whole, so that a
/// large application costs no more than those. release: the runtime's, for multi-release jars.
std::vector<std::string> nearMainClasses(const std::string& name,
                                         const std::vector<const ClassContainer*>& containers,
                                         int release);

} // namespace tool::checks

#endif
