#ifndef OSTREL_CLASSBYTES_H
#define OSTREL_CLASSBYTES_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

/// Big-endian bytes of a class file, written the way javac lays them out.
struct Bytes {
    std::string text;
    Bytes& u1(std::uint32_t v) {
        text += static_cast<char>(v & 0xFF);
        return *this;
    }
    Bytes& u2(std::uint32_t v) { return u1(v >> 8).u1(v); }
    Bytes& u4(std::uint32_t v) { return u2(v >> 16).u2(v); }
    Bytes& utf8(const std::string& s) {
        u1(1).u2(static_cast<std::uint32_t>(s.size()));
        text += s;
        return *this;
    }
};

/// The start of a class file of this major version, for fixtures that only need its version.
inline std::string classBytes(int major) {
    return Bytes().u4(0xCAFEBABE).u2(0).u2(static_cast<std::uint32_t>(major)).text +
           "the rest of a class";
}

struct Method {
    std::uint32_t flags;
    std::string name;
    std::string descriptor;
};

/// A class file of this major version for the class name (internal form, '/'-separated) with
/// these methods (each with the code of an empty method: enough for readers of a class file's
/// structure, not for a JVM's verifier), a field and an attribute before them.
inline std::string classWithMethods(const std::string& name, int major,
                                    const std::vector<Method>& methods) {
    Bytes pool;
    std::uint32_t next = 1;
    const auto add = [&](const std::function<void(Bytes&)>& write) {
        write(pool);
        return next++;
    };
    const std::uint32_t thisName = add([&](Bytes& b) { b.utf8(name); });
    const std::uint32_t thisClass = add([&](Bytes& b) { b.u1(7).u2(thisName); });
    const std::uint32_t objectName = add([](Bytes& b) { b.utf8("java/lang/Object"); });
    const std::uint32_t object = add([&](Bytes& b) { b.u1(7).u2(objectName); });
    const std::uint32_t fieldName = add([](Bytes& b) { b.utf8("count"); });
    const std::uint32_t fieldType = add([](Bytes& b) { b.utf8("I"); });
    const std::uint32_t deprecated = add([](Bytes& b) { b.utf8("Deprecated"); });
    const std::uint32_t code = add([](Bytes& b) { b.utf8("Code"); });
    std::vector<std::pair<std::uint32_t, std::uint32_t>> refs;
    for (const Method& m : methods) {
        const std::uint32_t methodName = add([&](Bytes& b) { b.utf8(m.name); });
        refs.emplace_back(methodName, add([&](Bytes& b) { b.utf8(m.descriptor); }));
    }
    Bytes file;
    file.u4(0xCAFEBABE).u2(0).u2(static_cast<std::uint32_t>(major)).u2(next);
    file.text += pool.text;
    file.u2(0x0021).u2(thisClass).u2(object).u2(0);
    file.u2(1).u2(0x0002).u2(fieldName).u2(fieldType).u2(1).u2(deprecated).u4(0);
    file.u2(static_cast<std::uint32_t>(methods.size()));
    for (std::size_t i = 0; i != methods.size(); ++i) {
        // return, as the body of a method's code would hold it
        file.u2(methods[i].flags).u2(refs[i].first).u2(refs[i].second).u2(1);
        file.u2(code).u4(13).u2(0).u2(1).u4(1).u1(0xB1).u2(0).u2(0);
    }
    file.u2(0);
    return file.text;
}

/// A class of this major version with public static void main(String[]).
inline std::string mainClassBytes(const std::string& name, int major) {
    return classWithMethods(name, major, {{0x0009, "main", "([Ljava/lang/String;)V"}});
}

struct Required {
    std::string name;
    std::uint32_t flags;
};

/// A module-info.class of version 61.0 for module name, with a long constant in its pool (two
/// slots), a ModuleMainClass attribute when mainClass is given (internal form, '/'-separated),
/// and an attribute the reader does not know.
inline std::string moduleInfoBytes(const std::string& name, const std::vector<Required>& requires,
                                   const std::string& mainClass) {
    Bytes pool;
    std::uint32_t next = 1;
    const auto add = [&](const std::function<void(Bytes&)>& write, std::uint32_t slots = 1) {
        write(pool);
        const std::uint32_t index = next;
        next += slots;
        return index;
    };
    const std::uint32_t thisName = add([](Bytes& b) { b.utf8("module-info"); });
    const std::uint32_t thisClass = add([&](Bytes& b) { b.u1(7).u2(thisName); });
    add([](Bytes& b) { b.u1(5).u4(0).u4(42); }, 2);
    const std::uint32_t moduleAttribute = add([](Bytes& b) { b.utf8("Module"); });
    const std::uint32_t sourceAttribute = add([](Bytes& b) { b.utf8("SourceFile"); });
    const std::uint32_t moduleName = add([&](Bytes& b) { b.utf8(name); });
    const std::uint32_t module = add([&](Bytes& b) { b.u1(19).u2(moduleName); });
    std::vector<std::pair<std::uint32_t, std::uint32_t>> requiredModules;
    for (const Required& r : requires) {
        const std::uint32_t utf8 = add([&](Bytes& b) { b.utf8(r.name); });
        requiredModules.emplace_back(add([&](Bytes& b) { b.u1(19).u2(utf8); }), r.flags);
    }
    std::uint32_t mainAttribute = 0;
    std::uint32_t mainClassIndex = 0;
    if (!mainClass.empty()) {
        mainAttribute = add([](Bytes& b) { b.utf8("ModuleMainClass"); });
        const std::uint32_t utf8 = add([&](Bytes& b) { b.utf8(mainClass); });
        mainClassIndex = add([&](Bytes& b) { b.u1(7).u2(utf8); });
    }

    Bytes file;
    file.u4(0xCAFEBABE).u2(0).u2(61).u2(next);
    file.text += pool.text;
    file.u2(0x8000).u2(thisClass).u2(0).u2(0).u2(0).u2(0);
    Bytes moduleBody;
    moduleBody.u2(module).u2(0).u2(0).u2(static_cast<std::uint32_t>(requiredModules.size()));
    for (const auto& r : requiredModules) {
        moduleBody.u2(r.first).u2(r.second).u2(0);
    }
    moduleBody.u2(0).u2(0).u2(0).u2(0); // exports, opens, uses, provides
    file.u2(mainClass.empty() ? 2 : 3);
    file.u2(sourceAttribute).u4(2).u2(thisName);
    file.u2(moduleAttribute).u4(static_cast<std::uint32_t>(moduleBody.text.size()));
    file.text += moduleBody.text;
    if (!mainClass.empty()) {
        file.u2(mainAttribute).u4(2).u2(mainClassIndex);
    }
    return file.text;
}

} // namespace testing_support

#endif
