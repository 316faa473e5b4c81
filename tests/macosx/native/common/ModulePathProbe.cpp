// Prints what the launcher would take as its own path, so that tests can start it through
// links and from other working directories. Exit status 1 and the message when that fails.

#include <iostream>
#include <stdexcept>

#include "SysInfo.h"

int main(int argc, char** argv) {
    SysInfo::argc = argc;
    SysInfo::argv = argv;
    try {
        std::cout << SysInfo::getProcessModulePath() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    return 0;
}
