#include <iostream>

#include "SysInfo.h"
#include "Tool.h"
#include "cli/Interrupts.h"

int main(int argc, char* argv[]) {
    // The launcher's system layer answers "where am I" from these, as it does for the launcher.
    SysInfo::argc = argc;
    SysInfo::argv = argv;
    tool::Streams streams{std::cout, std::cerr};
    const int status = tool::main(tool::Arguments(argv + 1, argv + argc), streams);
    std::cout.flush();
    // Stopped by a signal, it ends by that signal, as a caller expects of a program it stopped.
    tool::interrupts::endIfInterrupted();
    return status;
}
