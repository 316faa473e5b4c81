#include "formats/ClassFile.h"

#include <algorithm>
#include <cstdint>

namespace tool {

namespace classFile {

namespace {

/// Big-endian reads that stop at the end of the bytes: once a read would pass it, the reader is
/// spent and every later read gives 0.
class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes(bytes) {}

    bool ok() const { return good; }
    std::size_t position() const { return at; }

    std::uint32_t u1() { return take(1); }
    std::uint32_t u2() { return take(2); }
    std::uint32_t u4() { return take(4); }

    void skip(std::uint64_t count) {
        if (!good || count > bytes.size() - at) {
            good = false;
            return;
        }
        at += static_cast<std::size_t>(count);
    }

private:
    std::uint32_t take(std::size_t size) {
        if (!good || size > bytes.size() - at) {
            good = false;
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i != size; ++i) {
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        }
        at += size;
        return value;
    }

    const std::string& bytes;
    std::size_t at = 0;
    bool good = true;
};

enum Tag : std::uint32_t {
    Utf8 = 1,
    Integer = 3,
    Float = 4,
    Long = 5,
    Double = 6,
    Class = 7,
    String = 8,
    FieldRef = 9,
    MethodRef = 10,
    InterfaceMethodRef = 11,
    NameAndType = 12,
    MethodHandle = 15,
    MethodType = 16,
    Dynamic = 17,
    InvokeDynamic = 18,
    Module = 19,
    Package = 20,
};

struct Constant {
    std::uint32_t tag = 0;
    std::uint32_t index = 0;  ///< Class, Module, Package, String, MethodType: its Utf8 entry;
                              ///< the refs: the class; NameAndType: the name
    std::uint32_t second = 0; ///< the refs: the NameAndType; NameAndType: the descriptor
    std::size_t offset = 0;   ///< Utf8: where its bytes start
    std::uint32_t length = 0; ///< Utf8: how many there are
};

/// The constant pool, index 0 and the second slot of a long or double left empty.
class ConstantPool {
public:
    /// Reads the count and the entries; false when they are cut short or of an unknown kind.
    bool read(Reader& in, const std::string& bytes) {
        const std::uint32_t count = in.u2();
        entries.assign(count, Constant());
        for (std::uint32_t i = 1; i < count && in.ok(); ++i) {
            Constant& constant = entries[i];
            constant.tag = in.u1();
            switch (constant.tag) {
            case Utf8:
                constant.length = in.u2();
                constant.offset = in.position();
                in.skip(constant.length);
                break;
            case Class:
            case Module:
            case Package:
            case String:
            case MethodType: constant.index = in.u2(); break;
            case FieldRef:
            case MethodRef:
            case InterfaceMethodRef:
            case NameAndType:
                constant.index = in.u2();
                constant.second = in.u2();
                break;
            case Integer:
            case Float:
            case Dynamic:
            case InvokeDynamic: in.skip(4); break;
            case MethodHandle: in.skip(3); break;
            case Long:
            case Double:
                in.skip(8);
                ++i; // takes two slots
                break;
            default: return false;
            }
        }
        text = &bytes;
        return in.ok();
    }

    /// The text of the Utf8 entry at index, as its bytes are; nothing for any other entry.
    std::optional<std::string> utf8(std::uint32_t index) const {
        if (index == 0 || index >= entries.size() || entries[index].tag != Utf8) {
            return std::nullopt;
        }
        return text->substr(entries[index].offset, entries[index].length);
    }

    std::uint32_t size() const { return static_cast<std::uint32_t>(entries.size()); }
    const Constant& at(std::uint32_t index) const { return entries[index]; }

    /// The name of the Class or Module entry at index.
    std::optional<std::string> nameOf(std::uint32_t index, std::uint32_t tag) const {
        if (index == 0 || index >= entries.size() || entries[index].tag != tag) {
            return std::nullopt;
        }
        return utf8(entries[index].index);
    }

private:
    std::vector<Constant> entries;
    const std::string* text = nullptr;
};

constexpr std::uint32_t magic = 0xCAFEBABE;
constexpr std::uint32_t accPublic = 0x0001;
constexpr std::uint32_t accStatic = 0x0008;
constexpr std::uint32_t accModule = 0x8000;
constexpr std::uint32_t accStaticPhase = 0x0040;

/// Skips the attributes of a member.
void skipAttributes(Reader& in) {
    for (std::uint32_t attributes = in.u2(); attributes != 0 && in.ok(); --attributes) {
        in.skip(2);
        in.skip(in.u4());
    }
}

/// Skips the fields or methods: each has three u2, then attributes.
void skipMembers(Reader& in) {
    for (std::uint32_t count = in.u2(); count != 0 && in.ok(); --count) {
        in.skip(6);
        skipAttributes(in);
    }
}

/// Reads the start of a class file up to its fields: magic, version, constant pool, access,
/// this and super class, interfaces. False when the bytes are no class file or end first.
bool readUpToFields(Reader& in, const std::string& bytes, ConstantPool& pool,
                    std::uint32_t& access) {
    if (in.u4() != magic) {
        return false;
    }
    in.skip(4);
    if (!pool.read(in, bytes)) {
        return false;
    }
    access = in.u2();
    in.skip(4); // this_class, super_class
    in.skip(2 * static_cast<std::uint64_t>(in.u2()));
    return in.ok();
}

/// The Module attribute's name and requires; its exports, opens, uses and provides are not read.
bool readModule(Reader& in, const ConstantPool& pool, ModuleInfo& info) {
    const std::optional<std::string> name = pool.nameOf(in.u2(), Module);
    in.skip(4); // flags, version
    if (!name) {
        return false;
    }
    info.name = *name;
    for (std::uint32_t count = in.u2(); count != 0 && in.ok(); --count) {
        const std::optional<std::string> required = pool.nameOf(in.u2(), Module);
        const std::uint32_t flags = in.u2();
        in.skip(2);
        if (!required) {
            return false;
        }
        info.requires.push_back({*required, (flags & accStaticPhase) != 0});
    }
    return in.ok();
}

/// A class name in internal form: segments between '/' that are neither empty nor hold a
/// character that no class name in a class file may hold.
bool isClassName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') {
        return false;
    }
    char previous = 0;
    for (char c : name) {
        if (static_cast<unsigned char>(c) <= ' ' || c == '.' || c == ';' || c == '[' || c == '<' ||
            c == '>' || (c == '/' && previous == '/')) {
            return false;
        }
        previous = c;
    }
    return true;
}

void addClass(const std::string& name, std::set<std::string>& classes) {
    if (isClassName(name)) {
        classes.insert(name);
    }
}

/// Adds the classes of a field or method descriptor or a generic signature:
/// "(ILjava/lang/String;)V", "Ljava/util/Map<TK;Ljava/sql/Date;>.Entry;". On other text it
/// finds what only looks like such a type, which the names' check mostly refuses: a name of
/// a member, an attribute or a source file holds no ';'.
void addTypes(const std::string& text, std::set<std::string>& classes) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != 'L' && c != 'T' && c != '.') {
            ++i;
            continue;
        }
        // A class type ends at ';' or at its type arguments; a type variable, and the simple
        // name of an inner class after type arguments, at ';' or '<'. A type parameter's name
        // ends at ':', its bounds follow: "<T::Ljava/lang/Comparable<TT;>;>".
        const std::size_t end = text.find_first_of(";<:", i + 1);
        if (end == std::string::npos) {
            return;
        }
        if (text[end] == ':') {
            i = end + 1;
            continue;
        }
        if (c == 'L') {
            addClass(text.substr(i + 1, end - i - 1), classes);
        }
        i = end + 1;
    }
}

/// "com.sun.tools.javac.Main" as "com/sun/tools/javac/Main"; "" for text that spells no
/// dotted class name of a package.
std::string dottedClassName(const std::string& text) {
    if (text.size() < 3 || text.size() > 512 || text.find('.') == std::string::npos) {
        return std::string();
    }
    std::string name = text;
    std::size_t segmentStart = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i != name.size() && name[i] != '.') {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                                c == '$' || c >= 0x80;
            if (!letter && !(c >= '0' && c <= '9' && i != segmentStart)) {
                return std::string();
            }
            continue;
        }
        if (i == segmentStart) {
            return std::string();
        }
        if (i != name.size()) {
            name[i] = '/';
            segmentStart = i + 1;
        }
    }
    const char simple = name[segmentStart];
    return simple >= 'A' && simple <= 'Z' ? name : std::string();
}

} // namespace

std::optional<References> references(const std::string& bytes) {
    Reader in(bytes);
    if (in.u4() != magic) {
        return std::nullopt;
    }
    in.skip(4);
    ConstantPool pool;
    if (!pool.read(in, bytes)) {
        return std::nullopt;
    }
    References refs;
    std::vector<bool> stringText(pool.size(), false);
    for (std::uint32_t i = 1; i < pool.size(); ++i) {
        const Constant& constant = pool.at(i);
        if (constant.tag == String && constant.index < pool.size()) {
            stringText[constant.index] = true;
            if (const std::optional<std::string> text = pool.utf8(constant.index)) {
                refs.strings.push_back(*text);
            }
        }
    }
    for (std::uint32_t i = 1; i < pool.size(); ++i) {
        const Constant& constant = pool.at(i);
        if (constant.tag == Utf8) {
            const std::optional<std::string> text = pool.utf8(i);
            const std::string named = dottedClassName(*text);
            if (!named.empty()) {
                refs.namedClasses.insert(named);
            }
            // Descriptors, signatures and annotation types are Utf8 entries of their own;
            // a string constant's text is data.
            if (!stringText[i]) {
                addTypes(*text, refs.classes);
            }
        } else if (constant.tag == Class) {
            if (const std::optional<std::string> name = pool.utf8(constant.index)) {
                if (!name->empty() && name->front() == '[') {
                    addTypes(*name, refs.classes);
                } else {
                    addClass(*name, refs.classes);
                }
            }
        } else if (constant.tag == FieldRef || constant.tag == MethodRef ||
                   constant.tag == InterfaceMethodRef) {
            const std::optional<std::string> owner = pool.nameOf(constant.index, Class);
            if (!owner || constant.second == 0 || constant.second >= pool.size() ||
                pool.at(constant.second).tag != NameAndType) {
                continue;
            }
            if (const std::optional<std::string> name = pool.utf8(pool.at(constant.second).index)) {
                refs.members.emplace(*owner, *name);
            }
        }
    }
    return refs;
}

std::optional<Version> version(const std::string& bytes) {
    Reader in(bytes);
    if (in.u4() != magic) {
        return std::nullopt;
    }
    Version v;
    v.minor = static_cast<int>(in.u2());
    v.major = static_cast<int>(in.u2());
    if (!in.ok()) {
        return std::nullopt;
    }
    return v;
}

int releaseOf(int major) {
    return major >= 49 ? major - 44 : 1;
}

bool declaresMain(const std::string& bytes) {
    Reader in(bytes);
    ConstantPool pool;
    std::uint32_t access = 0;
    if (!readUpToFields(in, bytes, pool, access)) {
        return false;
    }
    skipMembers(in);
    bool found = false;
    for (std::uint32_t count = in.u2(); count != 0 && in.ok(); --count) {
        const std::uint32_t flags = in.u2();
        const std::optional<std::string> name = pool.utf8(in.u2());
        const std::optional<std::string> descriptor = pool.utf8(in.u2());
        skipAttributes(in);
        found = found || ((flags & (accPublic | accStatic)) == (accPublic | accStatic) && name &&
                          *name == "main" && descriptor && *descriptor == "([Ljava/lang/String;)V");
    }
    skipAttributes(in);
    // A file cut short is none that the runtime loads.
    return found && in.ok();
}

std::optional<ModuleInfo> moduleInfo(const std::string& bytes) {
    Reader in(bytes);
    ConstantPool pool;
    std::uint32_t access = 0;
    if (!readUpToFields(in, bytes, pool, access)) {
        return std::nullopt;
    }
    skipMembers(in);
    skipMembers(in);
    if (!in.ok() || (access & accModule) == 0) {
        return std::nullopt;
    }
    ModuleInfo info;
    bool module = false;
    for (std::uint32_t count = in.u2(); count != 0 && in.ok(); --count) {
        const std::optional<std::string> name = pool.utf8(in.u2());
        const std::uint32_t length = in.u4();
        if (!in.ok() || length > bytes.size() - in.position()) {
            return std::nullopt;
        }
        // The attribute is read from its own bytes, so that it cannot read past its length.
        const std::string body = bytes.substr(in.position(), length);
        in.skip(length);
        Reader attribute(body);
        if (name && *name == "Module") {
            if (!readModule(attribute, pool, info)) {
                return std::nullopt;
            }
            module = true;
        } else if (name && *name == "ModuleMainClass") {
            const std::optional<std::string> mainClass = pool.nameOf(attribute.u2(), Class);
            if (!mainClass || !attribute.ok()) {
                return std::nullopt;
            }
            info.mainClass = *mainClass;
            for (char& c : info.mainClass) {
                c = c == '/' ? '.' : c;
            }
        }
    }
    if (!in.ok() || !module) {
        return std::nullopt;
    }
    return info;
}

std::string binaryName(std::string internal) {
    std::replace(internal.begin(), internal.end(), '/', '.');
    return internal;
}

std::string internalName(std::string binary) {
    std::replace(binary.begin(), binary.end(), '.', '/');
    return binary;
}

} // namespace classFile

} // namespace tool
