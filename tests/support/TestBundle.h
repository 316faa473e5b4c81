#ifndef OSTREL_TESTBUNDLE_H
#define OSTREL_TESTBUNDLE_H

#include <unistd.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace testing_support {

/// The path without its last component.
inline std::string parentOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

/// Creates link -> target, with the directories that lead to link.
inline void symlinkTo(const std::string& target, const std::string& link) {
    makeDirs(parentOf(link));
    std::filesystem::create_symlink(target, link);
}

/// An application bundle NAME.app in a temporary directory of its own (or in its subdirectory
/// under): Contents/MacOS/NAME is the given launcher (a hard link, or a copy across file systems:
/// a symbolic link would be followed out of the bundle), Contents/app/NAME.cfg holds cfgText, and
/// the first runtime library candidate links to jli unless that is empty.
class TestBundle {
public:
    TestBundle(const std::string& launcherFile, const std::string& name, const std::string& cfgText,
               const std::string& jli, const std::string& under)
        : name(name), root(tmp / (under.empty() ? name + ".app" : under + "/" + name + ".app")) {
        makeDirs(parentOf(launcher()));
        if (::link(launcherFile.c_str(), launcher().c_str()) != 0) {
            std::filesystem::copy_file(launcherFile, launcher());
        }
        writeFile(cfg(), cfgText);
        if (!jli.empty()) {
            symlinkTo(jli, firstLib());
        }
    }

    const TempDir& dir() const { return tmp; }
    const std::string& bundleRoot() const { return root; }
    std::string launcher() const { return root + "/Contents/MacOS/" + name; }
    std::string app() const { return root + "/Contents/app"; }
    std::string cfg() const { return app() + "/" + name + ".cfg"; }
    std::string runtime() const { return root + "/Contents/runtime"; }
    std::string firstLib() const { return runtime() + "/Contents/Home/lib/libjli.dylib"; }
    std::string secondLib() const { return runtime() + "/Contents/Home/lib/jli/libjli.dylib"; }
    /// Where the runtime library's stand-in records what it received.
    std::string record() const { return tmp / "record"; }

private:
    TempDir tmp;
    std::string name;
    std::string root;
};

} // namespace testing_support

#endif
