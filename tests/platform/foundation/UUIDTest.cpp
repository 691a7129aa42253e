/*
 * Checks the UUID text form in both directions, the version and variant bits of random
 * identifiers, and comparison and hashing by bytes. Parsing accepts upper, lower and mixed case,
 * while string() writes upper case, so differently typed texts of one identifier become equal
 * values.
 */
#include "platform/foundation/UUID.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace platform {
namespace {

TEST(UUID, ReadsTheCanonicalTextInEitherCase) {
    struct Case {
        const char* text;
        const char* upper;
    };
    const Case cases[] = {
        {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
        {"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"},
        {"68753a44-4d6f-1226-9c60-0050e4c00067", "68753A44-4D6F-1226-9C60-0050E4C00067"},
        {"68753A44-4d6F-1226-9C60-0050e4C00067", "68753A44-4D6F-1226-9C60-0050E4C00067"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto uuid = UUID::fromString(c.text);
        // Stops the test on a failed parse, because the lines below dereference the optional.
        ASSERT_TRUE(uuid);
        EXPECT_EQ(uuid->string(), c.upper);
        std::string lower = c.upper;
        // The cast matters because std::tolower is undefined for negative values other than EOF,
        // and char may be signed.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(uuid->lowercaseString(), lower);
        EXPECT_EQ(UUID::fromString(uuid->lowercaseString()), uuid);
    }
    const auto uuid = UUID::fromString("68753A44-4D6F-1226-9C60-0050E4C00067");
    // Bytes are kept in text order: the first pair of digits is byte 0 and the last pair is byte
    // 15.
    EXPECT_EQ(uuid->bytes()[0], 0x68);
    EXPECT_EQ(uuid->bytes()[15], 0x67);
}

TEST(UUID, RefusesAnythingElse) {
    // The misplaced hyphen case still has 36 characters, so a length check alone would let it
    // through. The space and plus cases guard against number parsers such as strtol, which accept
    // both before the digits.
    const char* cases[] = {
        "",
        "68753A44-4D6F-1226-9C60-0050E4C0006",     // short
        "68753A44-4D6F-1226-9C60-0050E4C000677",   // long
        "68753A444D6F12269C600050E4C00067",        // no hyphens
        "{68753A44-4D6F-1226-9C60-0050E4C00067}",  // braces
        "68753A44-4D6F-1226-9C60_0050E4C00067",    // wrong separator
        "68753A4-44D6F-1226-9C60-0050E4C00067",    // hyphen misplaced
        "68753G44-4D6F-1226-9C60-0050E4C00067",    // not hexadecimal
        " 8753A44-4D6F-1226-9C60-0050E4C00067",
        "68753A44-4D6F-1226-9C60-0050E4C0006 ",
        "+8753A44-4D6F-1226-9C60-0050E4C00067",
    };
    for (const char* text : cases) EXPECT_FALSE(UUID::fromString(text)) << text;
}

TEST(UUID, RandomIdentifiersAreVersion4AndDistinct) {
    std::unordered_set<UUID> seen;
    for (int i = 0; i < 1000; ++i) {
        const UUID uuid = UUID::random();
        // The high half of byte 6 holds the version, and the top two bits of byte 8 hold the
        // variant, binary 10. In the text, byte 6 starts at index 14, after twelve digits and two
        // hyphens.
        EXPECT_EQ(uuid.bytes()[6] >> 4, 4);
        EXPECT_EQ(uuid.bytes()[8] >> 6, 2);
        const std::string text = uuid.string();
        EXPECT_EQ(text[14], '4');
        EXPECT_TRUE(seen.insert(uuid).second);
    }
    EXPECT_FALSE(UUID::random().isNil());
    EXPECT_TRUE(UUID().isNil());
}

TEST(UUID, EqualityAndHashFollowTheBytes) {
    const auto a = UUID::fromString("68753A44-4D6F-1226-9C60-0050E4C00067");
    const auto b = UUID::fromString("68753a44-4d6f-1226-9c60-0050e4c00067");
    // Differs from the others only in the last byte, 0x68 against 0x67, so both inequality and
    // ordering have to look at all sixteen bytes.
    const auto c = UUID::fromString("68753A44-4D6F-1226-9C60-0050E4C00068");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(std::hash<UUID>{}(*a), std::hash<UUID>{}(*b));
    EXPECT_LT(*a, *c);
}

}  // namespace
}  // namespace platform
