/*
 * Exercises Value, a variant over null, booleans, numbers, text, data, dates, arrays and
 * dictionaries. Typed reads answer with an empty optional or a null pointer when the type does not
 * match, and a null value turns into a container when it is first written to as one. Equality and
 * descriptions reach into nested contents.
 */
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace platform {
namespace {

TEST(Value, EachTypeAnswersOnlyItsOwnTypedRead) {
    const Value values[] = {Value(), Value(true), Value(7), Value(2.5), Value("text"), Value(Data{1, 2}),
                            Value(Date::fromUnixSeconds(0)), Value::array({1}), Value::dictionary({{"k", 1}})};
    // Entries pair with values by index, so both lists must stay in the same order and have the
    // same length.
    const Value::Type types[] = {Value::Type::Null,   Value::Type::Bool, Value::Type::Integer,
                                 Value::Type::Real,   Value::Type::String, Value::Type::Data,
                                 Value::Type::Date,   Value::Type::Array, Value::Type::Dictionary};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(i);
        const Value& v = values[i];
        EXPECT_EQ(v.type(), types[i]);
        EXPECT_EQ(v.boolValue().has_value(), v.isBool());
        EXPECT_EQ(v.integerValue().has_value(), v.isInteger());
        // A number reads as a real whether it is stored as an integer or not.
        EXPECT_EQ(v.realValue().has_value(), v.isNumber());
        EXPECT_EQ(v.stringValue() != nullptr, v.isString());
        EXPECT_EQ(v.dataValue() != nullptr, v.isData());
        EXPECT_EQ(v.dateValue().has_value(), v.isDate());
        EXPECT_EQ(v.arrayValue() != nullptr, v.isArray());
        EXPECT_EQ(v.dictionaryValue() != nullptr, v.isDictionary());
    }
    EXPECT_EQ(Value(7).realValue(), 7.0);
    // Conversion goes one way: an integer reads as a real, but a real does not read as an integer,
    // even when it is whole.
    EXPECT_FALSE(Value(2.0).integerValue());
}

TEST(Value, IntegersOfEveryWidthAreIntegersAndCharsAreNot) {
    // std::uint8_t is normally an alias of unsigned char, so this makes sure that such a small
    // number is not taken for a character.
    EXPECT_TRUE(Value(std::uint8_t{200}).isInteger());
    EXPECT_EQ(Value(std::numeric_limits<std::int64_t>::min()).integerValue(), std::numeric_limits<std::int64_t>::min());
    EXPECT_TRUE(Value(1.5f).isReal());
    EXPECT_TRUE(Value(false).isBool());
}

TEST(Value, TruthValueReadsFlags) {
    EXPECT_TRUE(Value(true).truthValue());
    EXPECT_TRUE(Value(3).truthValue());
    EXPECT_TRUE(Value(0.5).truthValue());
    EXPECT_FALSE(Value(0).truthValue());
    // Text is not interpreted, so even "YES" is false; only a true boolean or a nonzero number
    // counts as true.
    EXPECT_FALSE(Value("YES").truthValue());
    EXPECT_FALSE(Value().truthValue());
}

TEST(Value, DictionaryOperations) {
    Value v;
    // Indexing turns the null value into a dictionary and inserts the missing key. The next line
    // does this at two levels, creating "nested" as null and then making it a dictionary to hold
    // "depth".
    v["name"] = "Ada";
    v["nested"]["depth"] = 2;
    ASSERT_TRUE(v.isDictionary());
    EXPECT_EQ(v.size(), 2u);
    ASSERT_NE(v.find("name"), nullptr);
    EXPECT_EQ(*v.find("name")->stringValue(), "Ada");
    EXPECT_EQ(v.find("nested")->find("depth")->integerValue(), 2);
    EXPECT_EQ(v.find("missing"), nullptr);
    // Looking up or erasing a key in something other than a dictionary is a plain miss, not an
    // error. Lookup gives a null pointer, and erase gives false, just as for an absent key.
    EXPECT_EQ(Value(1).find("name"), nullptr);
    EXPECT_TRUE(v.erase("name"));
    EXPECT_FALSE(v.erase("name"));
    EXPECT_EQ(v.size(), 1u);
    EXPECT_FALSE(Value("x").erase("x"));
}

TEST(Value, ArrayOperations) {
    Value v;
    // The first push_back turns the null value into an array.
    v.push_back(1);
    v.push_back("two");
    ASSERT_TRUE(v.isArray());
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(*(*v.arrayValue())[1].stringValue(), "two");
    EXPECT_EQ(v, Value::array({1, "two"}));
}

TEST(Value, EqualityComparesTypeAndContents) {
    EXPECT_EQ(Value::dictionary({{"a", Value::array({1, 2.5, "s"})}}),
              Value::dictionary({{"a", Value::array({1, 2.5, "s"})}}));
    // Equality is stricter than the typed reads: 1 and 1.0 both read as the real 1.0, yet they
    // differ because their stored types do. Empty text, empty data and null are likewise kept
    // apart.
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_NE(Value(1), Value(true));
    EXPECT_NE(Value(""), Value());
    EXPECT_NE(Value(Data{}), Value(""));
    EXPECT_NE(Value::dictionary({{"a", 1}}), Value::dictionary({{"a", 2}}));
}

TEST(Value, DescriptionShowsNestedContents) {
    Value v = Value::dictionary({{"list", Value::array({1, "two words"})}, {"flag", true}, {"bytes", Data{0xAB, 0x01}}});
    // Only fragments are checked, which leaves entry order and layout free. Data appears as two
    // lowercase hex digits per byte, so 0xAB, 0x01 gives "ab01" with its zero kept, and a true
    // boolean appears as 1.
    const std::string d = v.description();
    EXPECT_NE(d.find("list"), std::string::npos);
    EXPECT_NE(d.find("\"two words\""), std::string::npos);
    EXPECT_NE(d.find("ab01"), std::string::npos);
    EXPECT_NE(d.find("flag = 1"), std::string::npos);
    EXPECT_EQ(Value().description(), "<null>");
    EXPECT_EQ(Value(Date::fromUnixSeconds(0)).description(), "1970-01-01T00:00:00Z");
}

}  // namespace
}  // namespace platform
