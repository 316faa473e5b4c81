#ifndef OSTREL_BUNDLECOMMAND_H
#define OSTREL_BUNDLECOMMAND_H

#include "Tool.h"

namespace tool {

/// `ostrel bundle`.
int bundle(const Arguments& args, Streams& streams);

} // namespace tool

#endif
