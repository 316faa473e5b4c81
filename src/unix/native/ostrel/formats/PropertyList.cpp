// Property lists through libplist, which reads and writes both the XML and the binary form, on
// Linux from the distribution and on macOS from Homebrew. The library's types stay in this file.
#include "formats/PropertyList.h"

#include <plist/plist.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

#include "cli/Quoted.h"
#include "cli/Utf8.h"
#include "formats/BinaryPlist.h"

namespace tool {
namespace propertyList {

namespace {

/// libplist's free, its XML writer and its binary reader recurse once a level of nesting, some
/// 40 to 80 bytes a level: a hostile file within maximumSize nests 150,000 levels, which takes
/// most of the usual 8 MiB stack of a main thread and more than a smaller one holds. The
/// library's work on a file that is read runs on a thread of this stack, which the system
/// reserves and fills only as far as it is used.
constexpr std::size_t largeStack = std::size_t(64) << 20;

struct Work {
    const std::function<void()>* run;
    std::exception_ptr error;
};

void* runWork(void* argument) {
    Work& work = *static_cast<Work*>(argument);
    try {
        (*work.run)();
    } catch (...) {
        work.error = std::current_exception();
    }
    return nullptr;
}

/// Runs run on a thread with largeStack, waits for it and rethrows what it threw.
void onLargeStack(const std::function<void()>& run) {
    Work work{&run, nullptr};
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        throw std::runtime_error("no thread to read it with could be started");
    }
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, largeStack) == 0 &&
                         pthread_create(&thread, &attributes, runWork, &work) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        throw std::runtime_error("no thread to read it with could be started");
    }
    pthread_join(thread, nullptr);
    if (work.error) {
        std::rethrow_exception(work.error);
    }
}

struct NodeFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeFree>;

/// What the library allocates for the caller, freed as it says.
struct MemoryFree {
    void operator()(void* memory) const { std::free(memory); }
};
using Memory = std::unique_ptr<char, MemoryFree>;

std::string checkedText(char* allocated) {
    const Memory owned(allocated);
    std::string text = owned ? owned.get() : "";
    if (!isUtf8(text)) {
        throw std::runtime_error("it holds text that is not UTF-8");
    }
    return text;
}

// The date functions are deprecated in newer versions of the library for ones that count from
// 1970; both versions still have these, which count from 2001 as property lists do.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif

PlistValue valueOf(plist_t node, int depth) {
    if (depth > maximumDepth) {
        throw std::runtime_error("it nests deeper than " + std::to_string(maximumDepth) +
                                 " levels");
    }
    PlistValue value;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t boolean = 0;
        plist_get_bool_val(node, &boolean);
        value = PlistValue::ofBoolean(boolean != 0);
        break;
    }
    case PLIST_UINT: {
        // Two's complement: the library keeps negative integers in the same 64 bits.
        uint64_t integer = 0;
        plist_get_uint_val(node, &integer);
        value.type = PlistValue::Type::Integer;
        value.integer = static_cast<std::int64_t>(integer);
        break;
    }
    case PLIST_REAL:
        value.type = PlistValue::Type::Real;
        plist_get_real_val(node, &value.real);
        break;
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        value = PlistValue::ofString(checkedText(text));
        break;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        const Memory owned(bytes);
        value.type = PlistValue::Type::Data;
        value.text.assign(bytes ? bytes : "", bytes ? length : 0);
        break;
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        value.type = PlistValue::Type::Date;
        value.real = seconds + microseconds / 1e6;
        break;
    }
    case PLIST_ARRAY: {
        value.type = PlistValue::Type::Array;
        const uint32_t size = plist_array_get_size(node);
        for (uint32_t i = 0; i < size; ++i) {
            value.items.push_back(valueOf(plist_array_get_item(node, i), depth + 1));
        }
        break;
    }
    case PLIST_DICT: {
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        const Memory ownedIterator(static_cast<char*>(iterator));
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            std::string name = checkedText(key);
            if (!item) {
                break;
            }
            // The XML reader keeps the last of a key given twice.
            value.set(name, valueOf(item, depth + 1));
        }
        break;
    }
    case PLIST_UID: throw std::runtime_error("it holds a UID, a type only archives hold");
    default: throw std::runtime_error("it holds a value of no property-list type");
    }
    return value;
}

plist_t nodeOf(const PlistValue& value) {
    switch (value.type) {
    case PlistValue::Type::String: return plist_new_string(value.text.c_str());
    case PlistValue::Type::Integer:
#if OSTREL_LIBPLIST_SIGNED_INTEGERS
        return plist_new_int(value.integer);
#else
        // Before 2.3 the library writes the 64 bits of an integer as a signed number.
        return plist_new_uint(static_cast<uint64_t>(value.integer));
#endif
    case PlistValue::Type::Real: return plist_new_real(value.real);
    case PlistValue::Type::Boolean: return plist_new_bool(value.boolean ? 1 : 0);
    case PlistValue::Type::Date: {
        const double seconds = std::floor(value.real);
        return plist_new_date(static_cast<int32_t>(seconds),
                              static_cast<int32_t>((value.real - seconds) * 1e6));
    }
    case PlistValue::Type::Data: return plist_new_data(value.text.data(), value.text.size());
    case PlistValue::Type::Array: {
        Node array(plist_new_array());
        for (const PlistValue& item : value.items) {
            plist_array_append_item(array.get(), nodeOf(item));
        }
        return array.release();
    }
    case PlistValue::Type::Dictionary: {
        Node dictionary(plist_new_dict());
        for (const PlistValue::Entry& entry : value.entries) {
            plist_dict_set_item(dictionary.get(), entry.first.c_str(), nodeOf(entry.second));
        }
        return dictionary.release();
    }
    }
    return plist_new_string("");
}

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

/// unwritable()'s clause for value, found at path (its keys and indexes, '/'-separated), or
/// for a control character that XML cannot hold, when lineEnd is false, only those that XML
/// 1.0 does not allow.
std::string controlIn(const PlistValue& value, const std::string& path, bool lineEnd) {
    const auto clause = [&](const char* what, const std::string& text, std::string::size_type at,
                            const std::string& where) {
        return std::string("its ") + what + " " + quoted(where) + " holds " + codePoint(text[at]) +
               (text[at] == '\r' ? ", which the XML written would read back as a line feed"
                                 : ", which XML 1.0 does not allow");
    };
    if (value.isString()) {
        const std::string::size_type at = firstXmlControl(value.text, lineEnd);
        return at == std::string::npos ? std::string()
                                       : clause("string under", value.text, at, path);
    }
    for (std::size_t i = 0; i != value.items.size(); ++i) {
        const std::string problem = controlIn(value.items[i],
                                              path + (path.empty() ? "" : "/") + std::to_string(i),
                                              lineEnd);
        if (!problem.empty()) {
            return problem;
        }
    }
    for (const PlistValue::Entry& entry : value.entries) {
        const std::string where = path + (path.empty() ? "" : "/") + entry.first;
        const std::string::size_type at = firstXmlControl(entry.first, lineEnd);
        if (at != std::string::npos) {
            return clause("key", entry.first, at, where);
        }
        const std::string problem = controlIn(entry.second, where, lineEnd);
        if (!problem.empty()) {
            return problem;
        }
    }
    return std::string();
}

std::string xmlOf(plist_t node) {
    char* text = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &text, &length);
    if (!text) {
        throw std::runtime_error("the property-list library wrote no XML");
    }
    std::string xml(text, length);
    plist_to_xml_free(text);
    return xml;
}

} // namespace

PlistValue parse(const std::string& bytes) {
    if (bytes.empty()) {
        throw std::runtime_error("it is empty");
    }
    if (bytes.size() > maximumSize) {
        throw std::runtime_error("it is larger than " + std::to_string(maximumSize / 1024 / 1024) +
                                 " MiB");
    }
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    const bool binary = plist_is_binary(bytes.data(), size) != 0;
    const std::string::size_type control = binary ? std::string::npos : firstXmlControl(bytes);
    if (control != std::string::npos && bytes[control] != '\0') {
        const long line = 1 + std::count(bytes.begin(), bytes.begin() + control, '\n');
        throw std::runtime_error("it holds " + codePoint(bytes[control]) + " on line " +
                                 std::to_string(line) + ", which XML 1.0 does not allow");
    }
    if (binary && bytes.size() > maximumBinarySize) {
        throw std::runtime_error("it is a binary property list larger than " +
                                 std::to_string(maximumBinarySize / 1024) + " KiB");
    }
    if (binary) {
        // The library copies a shared object at every reference to it, without a limit.
        binaryPlist::checkExpansion(bytes, {maximumValues, maximumTextBytes, maximumDepth});
    }
    PlistValue value;
    onLargeStack([&] {
        plist_t root = nullptr;
        if (binary) {
            plist_from_bin(bytes.data(), size, &root);
        } else if (bytes.find('\0') == std::string::npos) {
            plist_from_xml(bytes.data(), size, &root);
        } else {
            throw std::runtime_error("it holds a NUL byte");
        }
        if (!root) {
            throw std::runtime_error(binary ? "it is a binary property list that cannot be read"
                                            : "it is neither well-formed XML of a property list "
                                              "nor a binary one");
        }
        const Node owned(root);
        // The library's string readers abort on a NUL byte, which a binary list's strings may
        // hold; its XML writer shows them.
        if (binary && xmlOf(root).find('\0') != std::string::npos) {
            throw std::runtime_error("it holds a NUL byte in a string");
        }
        value = valueOf(root, 0);
    });
    if (!binary) {
        // What character references stand for.
        const std::string problem = controlIn(value, "", false);
        if (!problem.empty()) {
            throw std::runtime_error(problem);
        }
    }
    return value;
}

std::string unwritable(const PlistValue& value) {
    return controlIn(value, "", true);
}

std::string xml(const PlistValue& value) {
    const std::string problem = unwritable(value);
    if (!problem.empty()) {
        throw std::runtime_error("the property list cannot be written as XML: " + problem);
    }
    const Node root(nodeOf(value));
    return xmlOf(root.get());
}

} // namespace propertyList
} // namespace tool
