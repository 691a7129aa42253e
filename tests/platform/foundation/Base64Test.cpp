/*
 * Checks base64 in both directions: encoding, wrapping into indented lines, and decoding that
 * skips white space but refuses other stray characters, bad padding and incomplete groups.
 */
#include "platform/foundation/Base64.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Turns text into bytes one for one, so values above 0x7F pass unchanged.
Data bytesOf(std::string_view s) { return Data(s.begin(), s.end()); }

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\xFD", "//79"},
    };
    for (const auto& [plain, encoded] : cases) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(base64::encode(bytesOf(plain)), encoded);
        EXPECT_EQ(base64::decode(encoded), bytesOf(plain));
    }
}

TEST(Base64, WrapsLinesAndSkipsWhiteSpace) {
    std::string out;
    // Twelve bytes encode to sixteen characters, which a width of 8 splits into two lines, each
    // with its own tab and line feed.
    base64::encodeLines(bytesOf("foobarfoobar"), out, 8, "\t");
    EXPECT_EQ(out, "\tZm9vYmFy\n\tZm9vYmFy\n");
    out.clear();
    base64::encodeLines(bytesOf("foo"), out, 2, "");  // too short to wrap: one line
    EXPECT_EQ(out, "Zm9v\n");
    EXPECT_EQ(base64::decode(" Zm9v\n\tYmFy\r\n "), bytesOf("foobar"));
    EXPECT_EQ(base64::decode("Zm9vYg==\n"), bytesOf("foob"));
}

TEST(Base64, RefusesWhatIsNotBase64) {
    // The list covers groups cut short, padding that is too long or in the middle, text after
    // padding, and the URL-safe characters - and _, which are not in the standard alphabet.
    for (const char* text : {"Zm9", "Zm9vY", "Zm9v!mFy", "Zg==Zg==", "Z===", "====", "Zg=a", "Zm9vYg==Y", "Zm-_"}) {
        EXPECT_FALSE(base64::decode(text)) << text;
    }
}

}  // namespace
}  // namespace platform
