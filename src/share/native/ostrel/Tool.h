#ifndef OSTREL_TOOL_H
#define OSTREL_TOOL_H

// The `ostrel` tool, by folder, each using only the ones listed before it: cli/ (what every
// command builds on: the command's shape, options and argument files, processes, files, JSON,
// quoting), config/ (the launcher configuration), formats/ (the files a bundle holds), runtime/
// (Java runtimes on this machine), checks/ (whether a bundle will start: the checks without the
// JVM and trial starts) and cache/ (the start-up cache), both shared by bundle and doctor, then
// the commands bundle/, doctor/ and package/, which never include each other. This file and
// main.cpp sit on top: the table of commands.

#include <string>
#include <vector>

#include "cli/Command.h"

/// The `ostrel` command: a table of subcommands and the dispatcher in front of it.
namespace tool {

/// Every subcommand, in the order `ostrel help` lists them.
const std::vector<Subcommand>& subcommands();

/// The usage text that `ostrel help` prints, made from the table.
std::string usage();

/// The whole command: args are argv without the program name, in which every @FILE is replaced
/// by the arguments FILE holds before anything else is read. `--version` prints the version.
/// Never throws. A command that a signal of Interrupts.h stopped has cleaned up and returns
/// 128 + the signal's number, with interrupts::caught() naming it, for main to end the process
/// by it.
int main(const Arguments& args, Streams& streams);

} // namespace tool

#endif
