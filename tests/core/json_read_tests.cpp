#include "core/json_read.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelvora {
namespace {

// nested_arrays(2) gives "[[1]]", and with an empty inner text "[[]]"; both are two levels deep.
// The depth must not be negative, since the cast would turn it into a huge length.
std::string nested_arrays(int depth, const std::string& inner = "1") {
    return std::string(std::size_t(depth), '[') + inner + std::string(std::size_t(depth), ']');
}

// The innermost value is null, which adds no level: nested_objects(2) gives {"k":{"k":null}}.
std::string nested_objects(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{\"k\":";
    text += "null";
    text += std::string(std::size_t(depth), '}');
    return text;
}

TEST(ReadJson, NestingUpToTheLimitIsReadAndDeeperIsRefused) {
    struct Case {
        const char* name;
        std::string text;
        bool readable;
    };
    // Arrays and objects count towards one limit: an object around MAX_JSON_DEPTH arrays is one
    // level too many. The last row never closes its brackets, yet it must be refused as too deep
    // and not as a syntax error, so depth is judged before the end of the text is reached.
    const std::vector<Case> cases = {
        {"arrays at the limit", nested_arrays(MAX_JSON_DEPTH), true},
        {"empty arrays at the limit", nested_arrays(MAX_JSON_DEPTH, ""), true},
        {"objects at the limit", nested_objects(MAX_JSON_DEPTH), true},
        {"arrays one past", nested_arrays(MAX_JSON_DEPTH + 1), false},
        {"empty arrays one past", nested_arrays(MAX_JSON_DEPTH + 1, ""), false},
        {"objects one past", nested_objects(MAX_JSON_DEPTH + 1), false},
        {"mixed one past", "{\"a\":" + nested_arrays(MAX_JSON_DEPTH) + "}", false},
        // A profile of this shape overflowed the stack when the document was copied.
        {"a million levels", nested_arrays(1'000'000), false},
        {"a million levels cut short", std::string(1'000'000, '['), false},
    };
    for (const auto& c : cases) {
        const JsonRead read = read_json(c.text);
        EXPECT_EQ(read.ok(), c.readable) << c.name;
        if (!c.readable) {
            EXPECT_EQ(read.fault, JsonReadFault::too_deep) << c.name;
            EXPECT_NE(json_read_error_pl(read).find("zbyt głęboko"), std::string::npos) << c.name;
        } else {
            // The plain parser is called only for texts within the limit, so the million-level
            // rows never reach it.
            EXPECT_EQ(*read.value, Json::parse(c.text)) << c.name;
        }
    }
}

// The reader builds objects itself; whatever it accepts must equal the plain parser's value
// (key order, repeated keys, numbers), and it must refuse what the plain parser refuses.
TEST(ReadJson, AgreesWithThePlainParser) {
    // In the second text "a" comes twice: it keeps its first place and takes the last value,
    // giving {"a":3,"b":2}. The number row holds the largest unsigned and the smallest signed
    // 64-bit integers, which a detour through double would alter.
    const std::vector<std::string> texts = {
        R"({"b": 1, "a": 2, "c": {"z": [1, 2, {"y": null}], "x": "tekst"}})",
        R"({"a": 1, "b": 2, "a": 3})",
        R"({"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,
            "k11":11,"k12":12,"k13":13,"k14":14,"k15":15,"k16":16,"k3":"again","k17":17,
            "k0":"first place, last value"})",
        R"([1, -2, 3.5, 1e300, 18446744073709551615, -9223372036854775808, true, false, null])",
        R"("Łódź \u0105 \ud83d\ude00")",
        "  42  ",
        "[]",
        "{}",
    };
    for (const auto& text : texts) {
        const JsonRead read = read_json(text);
        ASSERT_TRUE(read.ok()) << text;
        // The dumped texts are compared because as values 1 and 1.0 are equal, while their dumps
        // differ; a number read as the wrong kind would show here.
        EXPECT_EQ(read.value->dump(), Json::parse(text).dump()) << text;
    }
    struct Bad {
        std::string text;
        bool ended_early;
    };
    // The flag tells a text that merely stops too soon, such as "[1, 2", from one with a wrong
    // character in it, such as "[1,]", which no further text could mend.
    const std::vector<Bad> bad = {
        {"", true},      {"{\"a\": ", true}, {"[1, 2", true},       {"{\"a\" 1}", false},
        {"[1,]", false}, {"{} {}", false},   {"nie JSON {", false},
    };
    for (const auto& b : bad) {
        const JsonRead read = read_json(b.text);
        EXPECT_FALSE(read.ok()) << b.text;
        EXPECT_EQ(read.fault, JsonReadFault::syntax) << b.text;
        EXPECT_EQ(read.ended_early, b.ended_early) << b.text;
        try {
            const Json taken = Json::parse(b.text);
            ADD_FAILURE() << "the plain parser took " << b.text << " as " << taken.dump();
        } catch (const Json::parse_error& e) {
            // The position has to match the plain parser's too, since the Polish message quotes
            // it.
            EXPECT_EQ(read.byte, e.byte) << b.text;
        }
    }
}

// A number out of range is thrown by the plain parser as out_of_range, not parse_error (found
// by fuzzing); the reader refuses it as it refuses a syntax error.
TEST(ReadJson, NumberOutOfRangeIsRefused) {
    // The number is well formed but far beyond the largest double, about 1.8e308.
    const std::string text = R"({"k0": 0, "k6": -1e3086})";
    const JsonRead read = read_json(text);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.fault, JsonReadFault::syntax);
    EXPECT_FALSE(json_read_error_pl(read).empty());
    EXPECT_THROW(
        {
            const Json plain = Json::parse(text);
            (void)plain;
        },
        Json::out_of_range);
}

// Keys were found by a linear search on every insert: this object took minutes to read.
TEST(ReadJson, ObjectWithManyKeysKeepsItsOrderAndValues) {
    constexpr int KEYS = 300'000;
    // Keys count down while values count up: "k300000" is 0, "k299999" is 1, and so on to "k1".
    // Sorting by key would therefore show at once. The "k1" added at the end repeats a key.
    std::string text = "{";
    for (int i = 0; i < KEYS; ++i) {
        if (i) text += ',';
        text += "\"k" + std::to_string(KEYS - i) + "\":" + std::to_string(i);
    }
    text += ",\"k1\":\"last\"}";
    const JsonRead read = read_json(text);
    ASSERT_TRUE(read.ok());
    // Seen as its underlying container, the object is indexed by position; through the object type
    // itself, the brackets would look up a key.
    const auto& members =
        static_cast<const Json::object_t::Container&>(read.value->get_ref<const Json::object_t&>());
    // The repeated "k1" replaces a value and adds no member, so the size is KEYS and not KEYS + 1.
    ASSERT_EQ(members.size(), std::size_t(KEYS));
    EXPECT_EQ(members.front().first, "k" + std::to_string(KEYS));
    EXPECT_EQ(members[12345].first, "k" + std::to_string(KEYS - 12345));
    EXPECT_EQ(members[12345].second, 12345);
    EXPECT_EQ(members.back().first, "k1");
    EXPECT_EQ(members.back().second, "last");
}

// Keys chosen to share the low bits of the standard library's string hash, which has one seed
// for every process: an index probing on those bits put them all into one run of slots, so
// each new key walked past all earlier ones.
TEST(ReadJson, KeysCollidingUnderTheStandardHashAreReadInLinearTime) {
    constexpr std::size_t KEYS = 2000;
    constexpr std::uint32_t LOW_BITS = (1u << 12) - 1;  // an index of 4096 slots
    std::vector<std::string> keys;
    for (std::uint64_t i = 0; keys.size() < KEYS; ++i) {
        std::string key = "k" + std::to_string(i);
        const std::size_t h = std::hash<std::string>{}(key);
        if ((static_cast<std::uint32_t>(h ^ (h >> 32)) & LOW_BITS) == 0) keys.push_back(key);
    }
    std::string text = "{";
    for (const std::string& key : keys) text += "\"" + key + "\":1,";
    text += "\"" + keys[7] + "\":2}";

    const std::uint64_t before = json_key_index_probes();
    const JsonRead read = read_json(text);
    const std::uint64_t probes = json_key_index_probes() - before;
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value->size(), KEYS);
    EXPECT_EQ((*read.value)[keys[7]], 2);
    EXPECT_EQ((*read.value)[keys[8]], 1);
    // A few slots per key; the colliding run would take about KEYS * KEYS / 2.
    EXPECT_LT(probes, KEYS * 20);
}

TEST(ReadJson, PolishMessages) {
    EXPECT_EQ(json_read_error_pl(read_json("[1, 2")),
              "tekst urywa się przed końcem dokumentu JSON");
    // Bytes are counted from 1, so the bracket after the comma in "[1,]" is byte 4.
    EXPECT_EQ(json_read_error_pl(read_json("[1,]")),
              "tekst nie jest poprawnym dokumentem JSON (błąd w bajcie 4)");
    // The expected text spells out the limit of 64, so a change of the limit has to be made here
    // as well.
    EXPECT_EQ(json_read_error_pl(read_json(nested_arrays(100))),
              "dokument JSON jest zagnieżdżony zbyt głęboko (dozwolone najwyżej 64 poziomy)");
    EXPECT_EQ(json_read_error_pl(read_json("{}")), "");
}

}  // namespace
}  // namespace kelvora
