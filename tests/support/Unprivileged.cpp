/*
 * Lets a test started as root run programs as the user nobody, through setpriv. unprivileged()
 * finds out whether that is needed and possible; command() and own() then act on the ids it
 * stored, and leave arguments and files alone while uid is negative. Callers have to look at
 * unavailable first, because the ids also stay negative when root has no way to drop.
 */
#include "Unprivileged.h"

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

namespace {

const char* const setpriv = "/usr/bin/setpriv";

} // namespace

std::vector<std::string> Unprivileged::command(const std::vector<std::string>& argv) const {
    if (uid < 0) {
        return argv;
    }
    // Without --clear-groups the program would keep root's supplementary groups and the access
    // they grant.
    std::vector<std::string> wrapped = {setpriv, "--reuid=" + std::to_string(uid),
                                        "--regid=" + std::to_string(gid), "--clear-groups"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

void Unprivileged::own(const std::string& path) const {
    if (uid >= 0 && ::chown(path.c_str(), static_cast<uid_t>(uid), static_cast<gid_t>(gid)) != 0) {
        throw std::runtime_error("cannot give " + path + " to the unprivileged user");
    }
}

Unprivileged unprivileged() {
    Unprivileged user;
    if (::geteuid() != 0) {
        return user;
    }
    const struct passwd* nobody = ::getpwnam("nobody");
    if (!nobody) {
        user.unavailable = "running as root, and there is no user nobody to drop to";
    } else if (::access(setpriv, X_OK) != 0) {
        user.unavailable = "running as root, and there is no setpriv to drop to nobody with";
    } else {
        user.uid = static_cast<long>(nobody->pw_uid);
        user.gid = static_cast<long>(nobody->pw_gid);
    }
    return user;
}

} // namespace testing_support
