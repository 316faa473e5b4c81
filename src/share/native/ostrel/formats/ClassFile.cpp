#include "formats/ClassFile.h"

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
    std::uint32_t index = 0;  ///< Class, Module: the Utf8 entry of the name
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
            case Integer:
            case Float:
            case FieldRef:
            case MethodRef:
            case InterfaceMethodRef:
            case NameAndType:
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
constexpr std::uint32_t accModule = 0x8000;
constexpr std::uint32_t accStaticPhase = 0x0040;

/// Skips the fields or methods: each has three u2, then attributes.
void skipMembers(Reader& in) {
    for (std::uint32_t count = in.u2(); count != 0 && in.ok(); --count) {
        in.skip(6);
        for (std::uint32_t attributes = in.u2(); attributes != 0 && in.ok(); --attributes) {
            in.skip(2);
            in.skip(in.u4());
        }
    }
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

} // namespace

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

std::optional<ModuleInfo> moduleInfo(const std::string& bytes) {
    Reader in(bytes);
    if (in.u4() != magic) {
        return std::nullopt;
    }
    in.skip(4);
    ConstantPool pool;
    if (!pool.read(in, bytes)) {
        return std::nullopt;
    }
    const std::uint32_t access = in.u2();
    in.skip(4); // this_class, super_class
    in.skip(2 * static_cast<std::uint64_t>(in.u2()));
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

} // namespace classFile

} // namespace tool
