#ifndef OSTREL_UNPRIVILEGED_H
#define OSTREL_UNPRIVILEGED_H

#include <string>
#include <vector>

namespace testing_support {

/// The user a test runs a program as where permissions must count: the tests run as root here,
/// and root reads and writes whatever the modes say.
struct Unprivileged {
    long uid = -1; ///< -1 when this process is not root: it is unprivileged itself
    long gid = -1;
    /// Why programs cannot be run unprivileged here (root without setpriv or user nobody);
    /// empty when they can.
    std::string unavailable;

    /// argv to run as that user: through setpriv with nobody's ids when this process is root,
    /// else argv itself.
    std::vector<std::string> command(const std::vector<std::string>& argv) const;
    /// Gives path to that user (when root), so that it may write there.
    void own(const std::string& path) const;
};

/// How this machine runs programs unprivileged.
Unprivileged unprivileged();

} // namespace testing_support

#endif
