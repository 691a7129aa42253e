// The address parser as a person's typing meets it: one table of texts per
// format with the answer, the normalised text and the prefix.

#include "network/IPAddress.h"
#include "network/IPParser.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace network {
namespace {

// Feeds the parser one text at a time under a given format and checks its error code and, for
// accepted texts, the normalised address, prefix and family. Each row also goes through
// IPAddress::validateIPAddress, which must give the same code as the parser itself. The tables are
// split by format and by kind of character, and two tests at the end cover single characters and
// overlong groups.
struct ParseCase {
    std::string text;
    std::uint32_t format;
    std::int64_t error;
    std::string normalised;  // checked when the answer is 0
    // 0 stands both for no prefix and for an explicit /0, so this value cannot tell them apart.
    std::uint32_t prefix = 0;
    bool isV6 = false;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << "\" format " << c.format; }

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, AnswersAndNormalises) {
    const ParseCase& c = GetParam();
    IPParser parser(c.text, c.format);
    EXPECT_EQ(parser.error(), c.error) << '"' << c.text << '"';
    // A refused text has no result worth pinning, so only its code is compared.
    if (c.error == kIPValid) {
        EXPECT_EQ(parser.addressString(), c.normalised) << '"' << c.text << '"';
        EXPECT_EQ(parser.prefixLength(), c.prefix) << '"' << c.text << '"';
        EXPECT_EQ(parser.isV6(), c.isV6) << '"' << c.text << '"';
    }
    EXPECT_EQ(IPAddress::validateIPAddress(c.text, c.format), c.error);
}

constexpr std::uint32_t F1 = kIPFormatV4;
constexpr std::uint32_t F5 = kIPFormatV4WithPrefix;
constexpr std::uint32_t F7 = kIPFormatAll;

// A leading space answers 1, as empty text does, while a trailing space or semicolon ends the
// address. After a trailing space any further character is refused with 2. The row with an
// embedded NUL passes its length, 8, because a plain literal would stop at 1.2 and answer 3
// instead of 2.
INSTANTIATE_TEST_SUITE_P(IPv4WithPrefix, ParseTable, ::testing::Values(
    ParseCase{"192.168.001.010", F5, 0, "192.168.1.10"},
    ParseCase{"0.00.000.0", F5, 0, "0.0.0.0"},
    ParseCase{"255.255.255.255", F5, 0, "255.255.255.255"},
    ParseCase{"1.2.3.256", F5, 6, ""},
    ParseCase{"1.2.3.300", F5, 6, ""},
    ParseCase{"1.2.3.1000", F5, 6, ""},
    ParseCase{"1.2.3", F5, 3, ""},
    ParseCase{"1.2", F5, 3, ""},
    ParseCase{"1.2.3.4.5", F5, 4, ""},
    ParseCase{"1..2.3", F5, 6, ""},
    ParseCase{"1.2.3.4/24", F5, 0, "1.2.3.4", 24},
    ParseCase{"1.2.3.4/0", F5, 0, "1.2.3.4", 0},
    ParseCase{"1.2.3.4/032", F5, 0, "1.2.3.4", 32},
    ParseCase{"1.2.3.4/33", F5, 7, ""},
    ParseCase{"1.2.3.4/", F5, 7, ""},
    ParseCase{"1.2.3.4/24/8", F5, 7, ""},
    ParseCase{"1.2.3.999/24", F5, 6, ""},
    ParseCase{"1.2.3.4/2a", F5, 2, ""},
    ParseCase{"1.2/24", F5, 3, ""},
    ParseCase{"1.2.3.4/8.", F5, 4, ""},
    ParseCase{"::1", F5, 2, ""},
    ParseCase{"fe80::1", F5, 2, ""},
    ParseCase{"1234", F5, 3, ""},
    ParseCase{"", F5, 1, ""},
    ParseCase{"   ", F5, 1, ""},
    ParseCase{" 1.2.3.4", F5, 1, ""},
    ParseCase{"1.2.3.4 ", F5, 0, "1.2.3.4"},
    ParseCase{"1.2.3.4 x", F5, 2, ""},
    ParseCase{"1.2.3.4 5", F5, 2, ""},
    ParseCase{"1.2.3.4;", F5, 0, "1.2.3.4"},
    ParseCase{std::string("1.2\0.3.4", 8), F5, 2, ""},
    ParseCase{"1.2.3.4/24", F1, 2, ""}));

// A dotted tail counts as two groups: six groups plus the tail make eight, but three plus the tail
// make five, too few without a double colon. Leading space is skipped here. Normalising drops
// leading zeros, keeps letter case and writes a trailing double colon as ::0. The prefix limit
// follows the family, 32 or 128.
INSTANTIATE_TEST_SUITE_P(IPv6AndIPv4, ParseTable, ::testing::Values(
    ParseCase{" ::1", F7, 0, "::1", 0, true},
    ParseCase{"::", F7, 0, "::0", 0, true},
    ParseCase{":1", F7, 3, ""},
    ParseCase{"1:", F7, 3, ""},
    ParseCase{":::", F7, 5, ""},
    ParseCase{"1::2::3", F7, 5, ""},
    ParseCase{"12345::", F7, 6, ""},
    ParseCase{"1:2:3:4:5:6:7:8", F7, 0, "1:2:3:4:5:6:7:8", 0, true},
    ParseCase{"0001:00AB:0:0:0:0:0:ffff", F7, 0, "1:AB:0:0:0:0:0:ffff", 0, true},
    ParseCase{"1:2:3:4:5:6:7:8:9", F7, 4, ""},
    ParseCase{"::ffff:1.2.3.4", F7, 0, "::ffff:1.2.3.4", 0, true},
    ParseCase{"1:2:3:4:5:6:1.2.3.4", F7, 0, "1:2:3:4:5:6:1.2.3.4", 0, true},
    ParseCase{"1:2:3:1.2.3.4", F7, 3, ""},
    ParseCase{"::1/128", F7, 0, "::1", 128, true},
    ParseCase{"::1/129", F7, 7, ""},
    ParseCase{"1:2/64", F7, 3, ""},
    ParseCase{"fe80::1/64", F7, 0, "fe80::1", 64, true},
    ParseCase{"1.2.3.4/24", F7, 0, "1.2.3.4", 24},
    ParseCase{"1.2.3.4/64", F7, 7, ""},
    ParseCase{"fe80::g", F7, 2, ""},
    ParseCase{"1.2.3.a", F7, 6, ""}));

// Characters outside ASCII are refused outright, never read by their low byte
// (U+0131 would otherwise pass as the digit 1, U+FF0E as a dot).
INSTANTIATE_TEST_SUITE_P(NonAscii, ParseTable, ::testing::Values(
    ParseCase{"1.2.3.\xc4\xb1", F5, 2, ""},
    ParseCase{"1\xef\xbc\x8e" "2.3.4", F5, 2, ""},
    ParseCase{"\xc2\xa0" "1.2.3.4", F7, 2, ""},
    ParseCase{"1.2.3.4\xe2\x80\x83", F5, 2, ""},
    ParseCase{"::\xd9\xa1", F7, 2, ""}));

TEST(IPParser, AppendCharRefusesCodePointsOutsideAsciiWhateverTheirLowByte) {
    // The low bytes of the first six are the ASCII characters 1, 0, colon, dot, slash and space,
    // all of which have a meaning in an address.
    for (char32_t unit : {U'\u0131', U'\u0130', U'\u013a', U'\u012e', U'\u012f', U'\u0120', U'\uff11'}) {
        // A new parser for each character keeps one refusal from influencing the next.
        IPParser parser;
        EXPECT_EQ(parser.appendChar(unit), kIPIllegalCharacter) << static_cast<unsigned>(unit);
    }
}

TEST(IPParser, KeepsOnlyFourCharactersOfALongGroupButCountsThemAll) {
    IPParser parser("1:abcde::", kIPFormatAll);
    EXPECT_EQ(parser.error(), kIPIllegalGroup);
    // Leading zeros do not use up the four places, so this long group is simply 1, whereas the
    // five letters above are refused.
    IPParser collapsed("0000000000001::", kIPFormatAll);
    EXPECT_EQ(collapsed.error(), kIPValid);
    EXPECT_EQ(collapsed.addressString(), "1::0");
}

}  // namespace
}  // namespace network
