#include "formats/BinaryPlist.h"

#include <limits>
#include <stdexcept>
#include <vector>

#include "cli/ByteSize.h"

namespace tool {
namespace binaryPlist {

namespace {

constexpr std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();

std::uint64_t sum(std::uint64_t a, std::uint64_t b) {
    return a > unbounded - b ? unbounded : a + b;
}

std::runtime_error unreadable() {
    return std::runtime_error("it is a binary property list that cannot be read");
}

/// The list's layout: objects from byte 8 to the offset table, the table, then a trailer of 32
/// bytes (6 unused, the widths of an offset and of a reference, the number of objects, the top
/// object's number and the table's offset, the last three 8 bytes each, big-endian).
class Layout {
public:
    explicit Layout(const std::string& bytes) : bytes(bytes) {
        if (bytes.size() < 8 + 1 + 32) {
            throw unreadable();
        }
        const std::uint64_t trailer = bytes.size() - 32;
        offsetWidth = byte(trailer + 6);
        referenceWidth = byte(trailer + 7);
        count = number(trailer + 8, 8);
        top = number(trailer + 16, 8);
        table = number(trailer + 24, 8);
        if (offsetWidth < 1 || offsetWidth > 8 || referenceWidth < 1 || referenceWidth > 8 ||
            count == 0 || top >= count || table < 9 || table >= trailer ||
            count > (trailer - table) / offsetWidth) {
            throw unreadable();
        }
    }

    std::uint64_t objects() const { return count; }
    std::uint64_t topObject() const { return top; }

    /// Where object i begins, inside the objects' bytes.
    std::uint64_t offsetOf(std::uint64_t i) const {
        const std::uint64_t offset = number(table + i * offsetWidth, offsetWidth);
        if (offset < 8 || offset >= table) {
            throw unreadable();
        }
        return offset;
    }

    std::uint8_t byte(std::uint64_t at) const { return static_cast<std::uint8_t>(bytes[at]); }

    /// width bytes at at, big-endian; they must lie before the trailer's end.
    std::uint64_t number(std::uint64_t at, unsigned width) const {
        if (at > bytes.size() || width > bytes.size() - at) {
            throw unreadable();
        }
        std::uint64_t value = 0;
        for (unsigned i = 0; i != width; ++i) {
            value = value << 8 | byte(at + i);
        }
        return value;
    }

    /// The number of the object that the reference at at names.
    std::uint64_t reference(std::uint64_t at) const {
        if (at + referenceWidth > table) {
            throw unreadable();
        }
        const std::uint64_t object = number(at, referenceWidth);
        if (object >= count) {
            throw unreadable();
        }
        return object;
    }

    unsigned referenceBytes() const { return referenceWidth; }
    std::uint64_t objectsEnd() const { return table; }

private:
    const std::string& bytes;
    unsigned offsetWidth = 0;
    unsigned referenceWidth = 0;
    std::uint64_t count = 0;
    std::uint64_t top = 0;
    std::uint64_t table = 0;
};

/// An object's header: its type (the marker's high four bits), its count of bytes, characters,
/// elements or entries, and where what follows the header begins.
struct Header {
    unsigned type = 0;
    std::uint64_t count = 0;
    std::uint64_t body = 0;
};

Header headerAt(const Layout& layout, std::uint64_t offset) {
    const std::uint8_t marker = layout.byte(offset);
    Header header{static_cast<unsigned>(marker >> 4), static_cast<std::uint64_t>(marker & 0xf),
                  offset + 1};
    // A count of 15 or more follows the marker as an integer object of 1, 2, 4 or 8 bytes.
    if (header.count == 0xf && header.type >= 0x4 && header.type != 0x8) {
        if (header.body >= layout.objectsEnd()) {
            throw unreadable();
        }
        const std::uint8_t integer = layout.byte(header.body);
        if (integer >> 4 != 0x1 || (integer & 0xf) > 3) {
            throw unreadable();
        }
        const unsigned width = 1u << (integer & 0xf);
        header.count = layout.number(header.body + 1, width);
        header.body += 1 + width;
    }
    if (header.body > layout.objectsEnd()) {
        throw unreadable();
    }
    return header;
}

class Measure {
public:
    Measure(const Layout& layout, const Limits& limits)
        : layout(layout),
          limits(limits),
          state(layout.objects(), State::Unseen),
          values(layout.objects()),
          textBytes(layout.objects()),
          height(layout.objects()) {}

    void run() {
        visit(layout.topObject(), 0);
        const std::uint64_t top = layout.topObject();
        if (values[top] > limits.values) {
            throw std::runtime_error(
                "it is a binary property list whose shared values expand to more than " +
                std::to_string(limits.values) + " values");
        }
        if (textBytes[top] > limits.textBytes) {
            throw std::runtime_error(
                "it is a binary property list whose shared values expand to more than " +
                byteSize(limits.textBytes) + " of text and data");
        }
    }

private:
    enum class State : unsigned char { Unseen, Open, Done };

    void deeper(int depth) const {
        if (depth > limits.depth) {
            throw std::runtime_error("it nests deeper than " + std::to_string(limits.depth) +
                                     " levels");
        }
    }

    /// Measures object i, reached at depth, once; a later reference takes its measures.
    void visit(std::uint64_t i, int depth) {
        deeper(depth);
        if (state[i] == State::Open) {
            throw std::runtime_error("it is a binary property list in which a value holds itself");
        }
        if (state[i] == State::Done) {
            deeper(depth + height[i]);
            return;
        }
        state[i] = State::Open;
        const Header header = headerAt(layout, layout.offsetOf(i));
        std::uint64_t own = 1;
        std::uint64_t text = 0;
        std::uint64_t references = 0;
        switch (header.type) {
        case 0x4: // data
        case 0x5: // ASCII text
        case 0x7: // UTF-8 text
            text = header.count;
            break;
        case 0x6: // UTF-16 text, two bytes a character
            text = sum(header.count, header.count);
            break;
        case 0xa: // array
        case 0xc: // set
            references = header.count;
            break;
        case 0xd: // dictionary: the keys' references, then the values'
            references = sum(header.count, header.count);
            break;
        default: break;
        }
        if (text > layout.objectsEnd() ||
            references > (layout.objectsEnd() - header.body) / layout.referenceBytes()) {
            throw unreadable();
        }
        int tallest = references == 0 ? 0 : 1;
        for (std::uint64_t r = 0; r != references; ++r) {
            const std::uint64_t child = layout.reference(header.body + r * layout.referenceBytes());
            visit(child, depth + 1);
            own = sum(own, values[child]);
            text = sum(text, textBytes[child]);
            if (height[child] + 1 > tallest) {
                tallest = height[child] + 1;
            }
        }
        values[i] = own;
        textBytes[i] = text;
        height[i] = tallest;
        state[i] = State::Done;
    }

    const Layout& layout;
    const Limits& limits;
    std::vector<State> state;
    std::vector<std::uint64_t> values;    ///< of the object's expansion, itself included
    std::vector<std::uint64_t> textBytes; ///< of the object's expansion
    std::vector<int> height;              ///< levels below the object
};

} // namespace

void checkExpansion(const std::string& bytes, const Limits& limits) {
    const Layout layout(bytes);
    Measure(layout, limits).run();
}

} // namespace binaryPlist
} // namespace tool
