#include <iostream>

#include "SysInfo.h"
#include "Tool.h"

int main(int argc, char* argv[]) {
    // The launcher's system layer answers "where am I" from these, as it does for the launcher.
    SysInfo::argc = argc;
    SysInfo::argv = argv;
    tool::Streams streams{std::cout, std::cerr};
    const int status = tool::main(tool::Arguments(argv + 1, argv + argc), streams);
    std::cout.flush();
    return status;
}
