#include "formats/BinaryPlist.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/InfoPlist.h"
#include "formats/PropertyList.h"

namespace {

/// A binary property list of objects given as their bytes, references one byte wide, offsets
/// two; the first object is the top one.
std::string binaryList(const std::vector<std::string>& objects) {
    std::string list = "bplist00";
    std::string offsets;
    for (const std::string& object : objects) {
        offsets += static_cast<char>(list.size() >> 8);
        offsets += static_cast<char>(list.size() & 0xff);
        list += object;
    }
    const std::size_t table = list.size();
    std::string trailer(6, '\0');
    trailer += '\x02';
    trailer += '\x01';
    for (const std::uint64_t value :
         {std::uint64_t(objects.size()), std::uint64_t(0), std::uint64_t(table)}) {
        for (int shift = 56; shift >= 0; shift -= 8) {
            trailer += static_cast<char>((value >> shift) & 0xff);
        }
    }
    return list + offsets + trailer;
}

/// An array of the objects numbered by references, of fewer than 15 elements.
std::string array(const std::vector<int>& references) {
    std::string object(1, static_cast<char>(0xa0 | references.size()));
    for (const int reference : references) {
        object += static_cast<char>(reference);
    }
    return object;
}

/// levels arrays, each naming the next one twice, the last one empty: 2^(levels+1) - 1 values
/// once each reference is read as a copy.
std::string doublingArrays(int levels) {
    std::vector<std::string> objects;
    for (int i = 0; i < levels; ++i) {
        objects.push_back(array({i + 1, i + 1}));
    }
    objects.push_back(array({}));
    return binaryList(objects);
}

/// The expansion of doublingArrays(levels), as the library reads it.
tool::PlistValue doubled(int levels) {
    tool::PlistValue value = tool::PlistValue::ofArray({});
    for (int i = 0; i < levels; ++i) {
        value = tool::PlistValue::ofArray({value, value});
    }
    return value;
}

std::string refusal(const std::string& list, const tool::binaryPlist::Limits& limits) {
    try {
        tool::binaryPlist::checkExpansion(list, limits);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Forty arrays that each name the next one twice fit in a few hundred bytes and read as 2^41
// values: without a measure first, the library takes memory until the system stops it.
TEST(BinaryPlistTest, SharedValuesAreCountedAsOftenAsTheyAreReferredTo) {
    const std::string bomb = doublingArrays(40);
    ASSERT_LT(bomb.size(), 250u);
    const tool::InfoPlistFile refused = tool::InfoPlistFile::parse(bomb);
    EXPECT_EQ(tool::InfoPlistFile::State::Unparsable, refused.state);
    EXPECT_EQ("it is a binary property list whose shared values expand to more than 100000 values",
              refused.error);

    // Shared values within the limits read as their copies.
    const tool::PlistValue read = tool::propertyList::parse(doublingArrays(10));
    EXPECT_TRUE(doubled(10) == read) << tool::propertyList::xml(read);

    // 2^11 - 1 values: the limit counts every copy, the top value included.
    const std::string list = doublingArrays(10);
    EXPECT_EQ("", refusal(list, {2047, 0, 64}));
    EXPECT_EQ("it is a binary property list whose shared values expand to more than 2046 values",
              refusal(list, {2046, 0, 64}));

    // A string of 10 bytes, an array naming it 12 times, and a dictionary with it as its key
    // and the array as its value: 10 + 120 bytes.
    const std::string text = binaryList({"\xd1\x01\x02", "\x5a" + std::string(10, 'x'),
                                         array({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})});
    EXPECT_EQ("", refusal(text, {100, 130, 64}));
    EXPECT_EQ("it is a binary property list whose shared values expand to more than 129 bytes of "
              "text and data",
              refusal(text, {100, 129, 64}));
}

// The depth of a shared value counts from each place that refers to it: here the top array
// names a chain of 60 arrays, and an array that names the chain from 10 levels further down.
TEST(BinaryPlistTest, ASharedValueNestsAsDeepAsItsDeepestReference) {
    std::vector<std::string> objects = {array({1, 61})};
    for (int i = 1; i < 60; ++i) {
        objects.push_back(array({i + 1}));
    }
    objects.push_back(array({}));
    for (int i = 61; i < 70; ++i) {
        objects.push_back(array({i + 1}));
    }
    objects.push_back(array({1}));
    const std::string list = binaryList(objects);
    EXPECT_EQ("it nests deeper than 64 levels", refusal(list, {1000, 0, 64}));
    EXPECT_EQ("", refusal(list, {1000, 0, 70}));
}

// What the measure cannot follow is refused before the library sees it.
TEST(BinaryPlistTest, BrokenStructureIsRefused) {
    const std::string valid = binaryList({array({1}), array({})});
    ASSERT_EQ("", refusal(valid, {10, 0, 64}));
    std::string pastTheEnd = valid;
    pastTheEnd[9] = '\x07';
    std::string offsetPastTheObjects = valid;
    offsetPastTheObjects[offsetPastTheObjects.size() - 32 - 1] = '\x60';
    std::string tooManyObjects = valid;
    tooManyObjects[tooManyObjects.size() - 32 + 15] = '\x09';
    std::string wideOffsets = valid;
    wideOffsets[wideOffsets.size() - 32 + 6] = '\x09';
    const struct {
        const char* what;
        std::string list;
        std::string error;
    } cases[] = {
        {"a value that holds itself", binaryList({array({1}), array({0})}),
         "it is a binary property list in which a value holds itself"},
        {"a reference to no object", pastTheEnd,
         "it is a binary property list that cannot be read"},
        {"an offset past the objects", offsetPastTheObjects,
         "it is a binary property list that cannot be read"},
        {"more objects than the offset table holds", tooManyObjects,
         "it is a binary property list that cannot be read"},
        {"offsets of 9 bytes", wideOffsets, "it is a binary property list that cannot be read"},
        {"more elements than the objects hold", binaryList({"\xaf\x10\x40\x01"}),
         "it is a binary property list that cannot be read"},
        {"a count that is no integer", binaryList({"\xaf\x20\x01"}),
         "it is a binary property list that cannot be read"},
        {"a trailer alone", "bplist00" + std::string(33, '\0'),
         "it is a binary property list that cannot be read"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error, refusal(c.list, {10, 100, 64})) << c.what;
    }
}

} // namespace
