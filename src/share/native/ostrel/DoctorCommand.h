#ifndef OSTREL_DOCTORCOMMAND_H
#define OSTREL_DOCTORCOMMAND_H

#include "Tool.h"

namespace tool {

/// `ostrel doctor`.
int doctor(const Arguments& args, Streams& streams);

} // namespace tool

#endif
