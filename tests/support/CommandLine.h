/*
 * Swaps the process-wide argc and argv for pointers into strings that the object owns, and puts
 * the saved values back on destruction, so nested instances must end in reverse order.
 */
#ifndef OSTREL_COMMANDLINE_H
#define OSTREL_COMMANDLINE_H

#include <string>
#include <utility>
#include <vector>

#include "SysInfo.h"

namespace testing_support {

/// Points SysInfo::argc and argv at a command line of the test's own and restores them.
class CommandLine {
public:
    explicit CommandLine(std::vector<std::string> args)
        : args(std::move(args)), savedArgc(SysInfo::argc), savedArgv(SysInfo::argv) {
        for (std::string& arg : this->args) {
            pointers.push_back(&arg[0]);
        }
        // argv ends with a null pointer that argc does not count: two arguments give argc 2 and
        // three pointers.
        pointers.push_back(nullptr);
        SysInfo::argc = static_cast<int>(this->args.size());
        SysInfo::argv = pointers.data();
    }
    ~CommandLine() {
        SysInfo::argc = savedArgc;
        SysInfo::argv = savedArgv;
    }
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

private:
    std::vector<std::string> args;
    std::vector<char*> pointers;
    int savedArgc;
    char** savedArgv;
};

} // namespace testing_support

#endif
