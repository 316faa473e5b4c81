#ifndef OSTREL_SYSINFO_H
#define OSTREL_SYSINFO_H

#include <new>
#include <string>
#include <vector>

/// Questions to the operating system: the launcher's own path, its command line, the environment.
/// Not synchronised: the environment is changed only from the main thread, before the JVM starts.
namespace SysInfo {

/// The command line as main received it; set once by main before anything reads them.
extern int argc;
extern char** argv;

/// A fixed underlying type keeps every int a valid mode; only DropProgramName drops argv[0].
enum CommandArgProgramNameMode : int { KeepProgramName = 0, DropProgramName = 1 };

/// Absolute path of the running executable. When the path the system reports is a symbolic
/// link, one level of it is followed (see getRealPath).
/// Throws the launcher's error when the system query or link resolution fails.
std::string getProcessModulePath();

/// buffer holds a path and ends with its terminating NUL. Returns the link's target if the path
/// is a symbolic link (one level, a relative target resolved against the link's directory), else
/// the path itself. Throws on lstat or readlink failures.
std::string getRealPath(const std::vector<char>& buffer);

/// The arguments in order, without those that begin with "-psn_"; from argv[1] in
/// DropProgramName mode, from argv[0] otherwise.
std::vector<std::string> getCommandArgs(CommandArgProgramNameMode mode = DropProgramName);

/// Throws "getenv(<name>) failed. Variable not set" when the variable is not set.
std::string getEnvVariable(const std::string& name);

/// The variable's value, or defValue when it is not set ("" when set to "").
std::string getEnvVariable(const std::nothrow_t&, const std::string& name,
                           const std::string& defValue);

/// True also for a variable set to "".
bool isEnvVariableSet(const std::string& name);

/// Replaces any existing value; a failure is not reported.
void setEnvVariable(const std::string& name, const std::string& value);

} // namespace SysInfo

#endif
