/*
 * Finds names of JDK classes in text and keeps those whose module the runtime does not hold. Both
 * readers hand the text after an exception's name to readWords, which looks each word up in the
 * JDK's modules, and record merges what that yields into lacked. Printed output is recorded at
 * once, while a log line's finds wait in pending until a line names a throwing method outside the
 * JDK. As pending lives on between calls, log lines must come one by one in their order.
 */
#include "checks/LackedModules.h"

#include <algorithm>
#include <sstream>

#include "formats/ClassFile.h"

namespace tool::checks {

namespace {

using classFile::binaryName;
using classFile::internalName;

/// The exceptions that say a class was not found.
const char* const notFound[] = {
    "java.lang.ClassNotFoundException",
    "java.lang.NoClassDefFoundError",
    "java.util.ServiceConfigurationError",
    "java.lang.TypeNotPresentException",
};

// Takes both '.' and '/', so that a binary and an internal name each come out as one word; a
// colon, quote, space or non-ASCII byte ends it.
bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '.' || c == '/';
}

std::string simpleName(const std::string& binary) {
    // Without a dot rfind gives npos, and npos + 1 wraps to 0: the whole name is returned.
    return binary.substr(binary.rfind('.') + 1);
}

/// A class as the log names a method's: internal form, with the "/0x..." of a hidden class
/// ('java/lang/invoke/LambdaForm$MH/0x0000...') cut off.
std::string loggedClass(const std::string& name) {
    const std::string::size_type hidden = name.find("/0x");
    return hidden == std::string::npos ? name : name.substr(0, hidden);
}

} // namespace

std::string LackedModule::describe() const {
    return "did not find " + className + " (" + error + "), of the JDK's module " + module +
           ", which the runtime lacks: give --add-modules " + module;
}

// jdk is kept by reference and must outlive this object; the set of module names is its own copy.
LackedModules::LackedModules(const JdkModules& jdk, std::set<std::string> runtimeModules)
    : jdk(jdk), runtimeModules(std::move(runtimeModules)) {}

void LackedModules::readWords(const std::string& text, const std::string& error,
                              std::vector<LackedModule>& into) const {
    for (std::string::size_type at = 0; at < text.size();) {
        if (!isNameCharacter(text[at])) {
            ++at;
            continue;
        }
        std::string::size_type end = at;
        while (end < text.size() && isNameCharacter(text[end])) {
            ++end;
        }
        std::string word = text.substr(at, end - at);
        at = end;
        // A full stop that ends a sentence is taken up with the name: "java.sql.DriverManager."
        // must lose it before the lookup.
        while (!word.empty() && (word.back() == '.' || word.back() == '/')) {
            word.pop_back();
        }
        const std::string module = jdk.moduleOf(internalName(word));
        // The first class of a module wins; later ones of the same module are dropped, here within
        // one text and in record across texts.
        if (!module.empty() && !runtimeModules.count(module) &&
            std::none_of(into.begin(), into.end(),
                         [&](const LackedModule& m) { return m.module == module; })) {
            into.push_back({module, binaryName(word), error});
        }
    }
}

void LackedModules::record(const std::vector<LackedModule>& modules) {
    for (const LackedModule& module : modules) {
        if (std::none_of(lacked.begin(), lacked.end(),
                         [&](const LackedModule& m) { return m.module == module.module; })) {
            lacked.push_back(module);
        }
    }
}

// Each call splits its text into lines by itself, so a line cut in two between calls is not joined
// again.
void LackedModules::readOutput(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        for (const std::string exception : notFound) {
            const std::string::size_type at = line.find(exception);
            if (at != std::string::npos) {
                std::vector<LackedModule> named;
                // Only what follows the exception's name is read: "Caused by:
                // java.lang.ClassNotFoundException: java.sql.DriverManager" leaves ":
                // java.sql.DriverManager", and so the one word.
                readWords(line.substr(at + exception.size()), simpleName(exception), named);
                record(named);
            }
        }
    }
}

void LackedModules::readLogLine(const std::string& line) {
    // "Exception <a 'java/lang/ClassNotFoundException'{0x...}: java.sql.DriverManager>": each
    // frame the exception passes through repeats it, before the line of that frame.
    const std::string header = "Exception <a '";
    const std::string::size_type exceptionAt = line.find(header);
    if (exceptionAt != std::string::npos) {
        // Any new exception drops what the one before it left, even when it is of another kind;
        // otherwise the next frame line would record classes that belong to an earlier exception.
        pending.clear();
        const std::string::size_type nameAt = exceptionAt + header.size();
        // Without a closing quote nameEnd is npos, the search for ": " from there finds nothing
        // either, and no words are read.
        const std::string::size_type nameEnd = line.find('\'', nameAt);
        const std::string exception = binaryName(line.substr(nameAt, nameEnd - nameAt));
        const std::string::size_type message = line.find(": ", nameEnd);
        // The last '>' of the line, so that one inside the message does not cut it short.
        const std::string::size_type messageEnd = line.rfind('>');
        if (std::find(std::begin(notFound), std::end(notFound), exception) != std::end(notFound) &&
            message != std::string::npos && messageEnd != std::string::npos &&
            messageEnd > message) {
            readWords(line.substr(message + 2, messageEnd - message - 2), simpleName(exception),
                      pending);
        }
    }
    // " thrown in interpreter method <{method} {0x...} 'main' '([Ljava/lang/String;)V' in
    // 'app/Main'>", or compiled method: the class whose method throws it on.
    const std::string::size_type thrown = line.find(" thrown in ");
    if (thrown == std::string::npos || pending.empty()) {
        return;
    }
    const std::string::size_type classEnd = line.find("'>", thrown);
    // Searched backwards from the end, as the method's name and signature stand before the class.
    // A match before " thrown in " belongs to the exception's text, not to the frame, and is
    // refused below.
    const std::string::size_type classAt =
        classEnd == std::string::npos ? std::string::npos : line.rfind(" in '", classEnd);
    if (classAt == std::string::npos || classAt < thrown) {
        return;
    }
    // 5 is the length of " in '": from " in 'app/Main'>" this takes app/Main.
    const std::string method = loggedClass(line.substr(classAt + 5, classEnd - classAt - 5));
    // No module means a class outside the JDK. For a JDK frame pending stays as it is, and a later
    // frame decides.
    if (jdk.moduleOf(method).empty()) {
        record(pending);
        pending.clear();
    }
}

} // namespace tool::checks
