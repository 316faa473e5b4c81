#ifndef OSTREL_TOOLRUN_H
#define OSTREL_TOOLRUN_H

#include <sstream>
#include <string>

#include "Tool.h"

namespace testing_support {

/// What one in-process run of `ostrel` returned and wrote.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

/// Runs tool::main with args (argv without the program name), both streams captured.
inline Outcome runTool(const tool::Arguments& args) {
    std::ostringstream out;
    std::ostringstream err;
    tool::Streams streams{out, err};
    const int status = tool::main(args, streams);
    return {status, out.str(), err.str()};
}

} // namespace testing_support

#endif
