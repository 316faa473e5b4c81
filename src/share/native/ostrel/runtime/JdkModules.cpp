/*
 * Learns which modules a JDK has by running a small Java program on it, turns the printed lines
 * into maps, and answers lookups over them. of() names a cache entry by a hash of the JDK's
 * identity and parses the text kept there; failing that, it runs the program, parses what it
 * prints and then keeps it. Text from the cache and text from a fresh run go through the same
 * parse(), so a text that was cut or is something else is refused either way. The lookups read the
 * filled maps only and start no process.
 */
#include "runtime/JdkModules.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "cli/FileText.h"
#include "cli/FileTree.h"
#include "cli/Process.h"
#include "cli/UserCache.h"
#include "formats/CacheText.h"
#include "formats/Sha256.h"
#include "runtime/JvmTool.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

// The same kind goes to cacheText::read and cacheText::write in of(), so the two must stay in step
// with each other and with the lines that parse() understands.
const char* const cacheKind = "ostrel jdk-modules 1";

/// Run by the JDK's java from its source: public API only, so that it describes any release.
/// Tool providers are found in the boot layer, where the JDK binds every one it has.
const char* const probeSource = R"(
import java.lang.module.ModuleDescriptor;
import java.lang.module.ModuleFinder;
import java.lang.module.ModuleReference;
import java.nio.charset.Charset;
import java.util.ServiceLoader;
import java.util.spi.ToolProvider;

public class OstrelJdkModules {
    public static void main(String[] arguments) {
        StringBuilder out = new StringBuilder();
        for (ModuleReference reference : ModuleFinder.ofSystem().findAll()) {
            ModuleDescriptor module = reference.descriptor();
            out.append("module ").append(module.name()).append('\n');
            for (ModuleDescriptor.Requires requires : module.requires()) {
                if (!requires.modifiers().contains(ModuleDescriptor.Requires.Modifier.STATIC)) {
                    out.append("requires ").append(requires.name()).append('\n');
                }
            }
            for (String name : module.packages()) {
                out.append("package ").append(name).append('\n');
            }
            for (String name : module.uses()) {
                out.append("uses ").append(name).append('\n');
            }
            for (ModuleDescriptor.Provides provides : module.provides()) {
                out.append("provides ").append(provides.service()).append('\n');
            }
        }
        for (Charset charset : Charset.availableCharsets().values()) {
            Module module = charset.getClass().getModule();
            if (module.isNamed()) {
                out.append("charset ").append(module.getName()).append(' ').append(charset.name());
                for (String alias : charset.aliases()) {
                    out.append(' ').append(alias);
                }
                out.append('\n');
            }
        }
        for (ToolProvider tool : ServiceLoader.load(ToolProvider.class)) {
            Module module = tool.getClass().getModule();
            if (module.isNamed()) {
                out.append("tool ").append(module.getName()).append(' ').append(tool.name())
                   .append('\n');
            }
        }
        out.append("end\n");
        System.out.print(out);
    }
}
)";

// 16 << 20 is 16 MiB, 16,777,216 bytes. It bounds both what probe() keeps of the program's output
// and what of() reads back from the cache.
constexpr std::size_t outputLimit = 16 << 20;

// Changes A to Z only, whatever the locale. parse() makes the keys of charsets with it, so a
// lookup there must lower-case its name the same way: "UTF-8" is found as "utf-8".
std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

/// A directory of its own for the program's source, removed with everything in it.
struct ProbeDirectory {
    std::string path;
    ProbeDirectory() {
        std::error_code error;
        path = (fs::temp_directory_path(error) /
                ("ostrel-jdk-modules-" + std::to_string(currentProcessId())))
                   .string();
        // create_directory() returns false for a directory that exists, so one left by an earlier
        // process with the same id has to go first.
        fileTree::remove(path);
        if (!fs::create_directory(path, error)) {
            throw std::runtime_error("cannot create " + path + ": " + error.message());
        }
    }
    ~ProbeDirectory() { fileTree::remove(path); }
};

// Given a .java file as its program, the java launcher compiles it in memory and runs it, so no
// class file has to be handled here. dir is declared before the process and so outlives it; it is
// removed on return and on a throw alike.
std::string probe(const JavaRuntime& jdk) {
    const ProbeDirectory dir;
    const std::string source = dir.path + "/OstrelJdkModules.java";
    fileText::write(source, probeSource);
    Process java = jvmTool(jdk.tool("java"), "java");
    // A short run: the quick compiler and the simplest collector start it soonest.
    java.timeout(120)
        .keepOutput(outputLimit)
        .cwd(dir.path)
        .args({"-XX:TieredStopAtLevel=1", "-XX:+UseSerialGC", "-Duser.language=en", source});
    const ProcessResult result = java.runChecked("describing the modules of " + jdk.home);
    // Output over the limit is not whole. It is refused here, where the message can tell the
    // reason, before parse() sees it.
    if (result.outCut != 0) {
        throw std::runtime_error("describing the modules of " + jdk.home +
                                 ": more output than any JDK's modules need");
    }
    return result.out;
}

} // namespace

// The package is what stands before the last slash: "java/sql/Driver" is looked up as "java/sql".
// A name without a slash, be it of the unnamed package or written with dots, gives "".
std::string JdkModules::moduleOf(const std::string& className) const {
    const std::string::size_type slash = className.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    const auto found = packages.find(className.substr(0, slash));
    return found == packages.end() ? std::string() : found->second;
}

// Takes names from the end of pending and adds what each requires until none is left. all also
// marks what was seen, so cycles end: with a requiring b and c, and both of these requiring d, d
// enters pending twice and is expanded once.
std::set<std::string> JdkModules::closure(const std::set<std::string>& roots) const {
    std::set<std::string> all;
    std::vector<std::string> pending(roots.begin(), roots.end());
    while (!pending.empty()) {
        // A copy, not a reference, because pop_back() destroys the element.
        const std::string module = pending.back();
        pending.pop_back();
        if (!all.insert(module).second) {
            continue;
        }
        const auto found = modules.find(module);
        // A name that the JDK does not have stays in the result with nothing added for it, so
        // being in the closure does not prove that a module exists.
        if (found != modules.end()) {
            pending.insert(pending.end(), found->second.requires.begin(),
                           found->second.requires.end());
        }
    }
    return all;
}

// The service must be spelled as the program prints it, with dots; the internal form with slashes
// matches nothing. The name order is that of the map's keys.
std::vector<std::string> JdkModules::providersOf(const std::string& service) const {
    std::vector<std::string> providers;
    for (const auto& module : modules) {
        if (module.second.provides.count(service)) {
            providers.push_back(module.first);
        }
    }
    return providers;
}

// The first word of a line is its kind, the second a name. requires, uses, provides and package
// lines belong to the last module line above them; charset and tool lines name their module
// themselves and need none.
JdkModules JdkModules::parse(const std::string& text) {
    JdkModules jdk;
    std::istringstream lines(text);
    Module* current = nullptr;
    std::string currentName;
    bool ended = false;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        std::string name;
        words >> kind >> name;
        // Nothing may follow "end", not even an empty line, and a line of another kind needs a
        // name.
        if (ended || (kind != "end" && name.empty())) {
            throw std::runtime_error("not a description of a JDK's modules: " + line);
        }
        if (kind == "module") {
            // The pointer stays good while further modules are added, since a std::map does not
            // move its elements.
            current = &jdk.modules[name];
            currentName = name;
        } else if (kind == "charset" || kind == "tool") {
            // One line may give several names to a module: "charset java.base UTF-8 UTF8" maps
            // both "utf-8" and "utf8" to java.base. Tool names keep their case.
            std::string value;
            while (words >> value) {
                (kind == "tool" ? jdk.tools[value] : jdk.charsets[lowerCase(value)]) = name;
            }
        } else if (kind == "end") {
            ended = true;
        } else if (!current) {
            throw std::runtime_error("not a description of a JDK's modules: " + line);
        } else if (kind == "requires") {
            current->requires.insert(name);
        } else if (kind == "uses") {
            current->uses.insert(name);
        } else if (kind == "provides") {
            current->provides.insert(name);
        } else if (kind == "package") {
            // The program prints "java.sql", while moduleOf() looks for "java/sql".
            for (char& c : name) {
                c = c == '.' ? '/' : c;
            }
            jdk.packages[name] = currentName;
        } else {
            throw std::runtime_error("not a description of a JDK's modules: " + line);
        }
    }
    // "end" is printed last, so its absence shows a text that was cut short; java.base is part of
    // every modular JDK.
    if (!ended || !jdk.modules.count("java.base")) {
        throw std::runtime_error("not a whole description of a JDK's modules");
    }
    return jdk;
}

std::string JdkModules::cacheDirectory() {
    const std::string base = userCacheDirectory();
    return base.empty() ? std::string() : base + "/ostrel/jdk-modules";
}

JdkModules JdkModules::of(const JavaRuntime& jdk) {
    const std::string directory = cacheDirectory();
    // Without a cache directory entry stays empty, which skips both the read and the write below.
    const std::string entry =
        directory.empty() ? std::string()
                          : directory + "/" + sha256Of(jdkIdentity(jdk)).substr(0, 32) + ".txt";
    if (!entry.empty()) {
        if (const std::optional<std::string> kept =
                cacheText::read(entry, cacheKind, outputLimit)) {
            try {
                return parse(*kept);
            } catch (const std::runtime_error&) {
                // Sound as a file, yet no description: made anew below.
            }
        }
    }
    const std::string text = probe(jdk);
    // Parsed before it is kept: a text that parse() refuses throws out of here and does not reach
    // the cache.
    JdkModules modules = parse(text);
    if (!entry.empty()) {
        // Without a cache the next run asks the JDK again, no more.
        cacheText::write(entry, cacheKind, text);
    }
    return modules;
}

} // namespace tool
