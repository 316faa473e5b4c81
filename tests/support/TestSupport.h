#ifndef OSTREL_TESTSUPPORT_H
#define OSTREL_TESTSUPPORT_H

#include <string>
#include <vector>

namespace testing_support {

/// A fresh directory under $TMPDIR (or /tmp), its path resolved through links, removed with
/// everything in it when destroyed.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return dirPath; }
    /// path() + "/" + relative.
    std::string operator/(const std::string& relative) const;

private:
    std::string dirPath;
};

/// Redirects the process's standard error (fd 2, so C stdio and std::cerr alike) to a file
/// until text() or destruction, and returns what was written.
class CaptureStderr {
public:
    CaptureStderr();
    ~CaptureStderr();
    CaptureStderr(const CaptureStderr&) = delete;
    CaptureStderr& operator=(const CaptureStderr&) = delete;

    /// Stops capturing (once) and returns everything captured.
    std::string text();

private:
    void stop();

    TempDir dir;
    int savedFd;
    std::string captured;
    bool stopped;
};

/// Sets (or, with unset(), removes) an environment variable and restores it when destroyed.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::string& value);
    explicit ScopedEnv(const std::string& name); ///< unsets the variable
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name;
    bool hadValue;
    std::string oldValue;
};

/// Creates parent directories as needed and writes bytes to path; throws on failure.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
void makeDirs(const std::string& path);

/// Splits text into lines at '\n' (a final '\n' does not start an empty line).
std::vector<std::string> lines(const std::string& text);

} // namespace testing_support

#endif
