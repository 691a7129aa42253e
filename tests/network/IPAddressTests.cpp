// Addresses, their canonical texts, address lists and subnet masks.

#include "network/IPAddress.h"
#include "network/SubnetMask.h"
#include "platform/log/Log.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <ostream>

namespace network {
namespace {

// Pins down how addresses are read from text, printed in full, compared and split out of lists,
// and how subnet masks are built, counted and applied. Two tables carry the text cases, one for
// single addresses and one for lists; the remaining tests build addresses from bytes or text and
// check one rule each. Raw IPv4 values pass in network byte order, hence the htonl calls. The mask
// tests come last and use parsed addresses as their input.
struct CanonicalCase {
    std::string text;
    std::uint32_t format;
    std::string addressString;
    std::string v6addressString;
    std::string withMask;
    bool isV6;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; otherwise a failing row is shown as raw bytes.
void PrintTo(const CanonicalCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class CanonicalTable : public ::testing::TestWithParam<CanonicalCase> {};

TEST_P(CanonicalTable, GivesTheCanonicalForms) {
    const CanonicalCase& c = GetParam();
    auto address = IPAddress::ipAddressWithAddressString(c.text, c.format);
    // Stops here on a refused text, because the lines below dereference the optional.
    ASSERT_TRUE(address) << c.text;
    EXPECT_EQ(address->addressString(), c.addressString);
    EXPECT_EQ(address->v6addressString(), c.v6addressString);
    EXPECT_EQ(address->addressStringWithMask(), c.withMask);
    EXPECT_EQ(address->description(), c.withMask);
    EXPECT_EQ(address->isV6(), c.isV6);
    EXPECT_EQ(address->isV4(), !c.isV6);
}

INSTANTIATE_TEST_SUITE_P(Forms, CanonicalTable, ::testing::Values(
    CanonicalCase{"192.168.001.010", kIPFormatV4WithPrefix, "192.168.1.10",
                  "0000:0000:0000:0000:0000:0000:c0a8:010a", "192.168.1.10", false},
    CanonicalCase{"10.0.0.1/8", kIPFormatV4WithPrefix, "10.0.0.1",
                  "0000:0000:0000:0000:0000:0000:0a00:0001", "10.0.0.1/8", false},
    CanonicalCase{"::1", kIPFormatAll, "0000:0000:0000:0000:0000:0000:0000:0001",
                  "0000:0000:0000:0000:0000:0000:0000:0001", "0000:0000:0000:0000:0000:0000:0000:0001", true},
    CanonicalCase{"::ffff:1.2.3.4", kIPFormatAll, "0000:0000:0000:0000:0000:ffff:0102:0304",
                  "0000:0000:0000:0000:0000:ffff:0102:0304", "0000:0000:0000:0000:0000:ffff:0102:0304", true},
    CanonicalCase{"FE80::AB/64", kIPFormatAll, "fe80:0000:0000:0000:0000:0000:0000:00ab",
                  "fe80:0000:0000:0000:0000:0000:0000:00ab", "fe80:0000:0000:0000:0000:0000:0000:00ab/64", true}));

TEST(IPAddress, RefusedTextMakesNoAddress) {
    // Each text breaks one rule of the IPv4 form: empty, leading space, three groups, prefix above
    // 32, an IPv6 address, and a last group that is not ASCII.
    for (const char* text : {"", " 1.2.3.4", "1.2.3", "1.2.3.4/33", "::1", "1.2.3.\xc4\xb1"}) {
        EXPECT_FALSE(IPAddress::ipAddressWithDottedDecimalString(text)) << text;
    }
}

// Setting an address takes two steps, the parser and then inet_pton. A text that passes the first
// and fails the second must be reported as an illegal group, not taken as success.
TEST(IPAddress, TextThatPassesTheParserButNotTheConversionAnswersSixAndLogs) {
    platform::log::Capture capture;
    auto address = IPAddress::ipAddressWithV6Address({}, kIPFormatAll);
    // Six groups, "::" and a dotted tail: more than eight groups in all.
    EXPECT_EQ(address.setAddressString("1::2:3:4:5:6:1.2.3.4"), kIPIllegalGroup);
    // The failed conversion leaves the bytes at the zeros the address was made with.
    EXPECT_EQ(address.getV6Address(), IPv6Bytes{});
    EXPECT_TRUE(capture.contains(
        "inet_pton failed, although parser indicated valid IP string (\"1::2:3:4:5:6:1.2.3.4\")"));
    // Validation alone accepts the same text, so a valid answer here does not promise that
    // setAddressString succeeds.
    EXPECT_EQ(IPAddress::validateIPAddress("1::2:3:4:5:6:1.2.3.4", kIPFormatAll), kIPValid);
}

TEST(IPAddress, BytesDecideTheFamily) {
    IPv6Bytes mapped = v6BytesFromV4(htonl(0x01020304));
    EXPECT_TRUE(IPAddress::ipAddressWithV6Address(mapped, kIPFormatAll).isV4());
    mapped[10] = 0xff;
    mapped[11] = 0xff;
    EXPECT_TRUE(IPAddress::ipAddressWithV6Address(mapped, kIPFormatAll).isV6());
    const IPAddress v4 = IPAddress::ipAddressWithAddress(htonl(0xc0a80101));
    EXPECT_EQ(v4.addressString(), "192.168.1.1");
    EXPECT_EQ(v4.addressFormat(), kIPFormatV4WithPrefix);
}

// Padding vanishes in parsing, so a equals b, but a missing prefix is not the same as /8. A null
// pointer compares unequal.
TEST(IPAddress, EqualityComparesBytesAndPrefix) {
    auto a = IPAddress::ipAddressWithDottedDecimalString("10.0.0.1/8");
    auto b = IPAddress::ipAddressWithDottedDecimalString("010.0.0.001/8");
    auto c = IPAddress::ipAddressWithDottedDecimalString("10.0.0.1");
    EXPECT_TRUE(a->isEqualToIPAddress(&*b));
    EXPECT_FALSE(a->isEqualToIPAddress(&*c));
    EXPECT_FALSE(a->isEqualToIPAddress(nullptr));
}

// The address allows all formats, yet this setter refuses ::1. The stored format must come through
// both calls unchanged, or later calls would lose IPv6.
TEST(IPAddress, SetDottedDecimalStringIgnoresTheV6BitForThatCallOnly) {
    auto address = IPAddress::ipAddressWithV6Address({}, kIPFormatAll);
    EXPECT_FALSE(address.setDottedDecimalString("::1"));
    EXPECT_TRUE(address.setDottedDecimalString("10.1.2.3"));
    EXPECT_EQ(address.dottedDecimalString(), "10.1.2.3");
    EXPECT_EQ(address.addressFormat(), kIPFormatAll);
}

TEST(IPAddress, IsValidIPAddressAcceptsIPv4WithOptionalPrefixOnly) {
    EXPECT_TRUE(IPAddress::isValidIPAddress("10.0.0.1/8"));
    // Trailing space is tolerated, leading space is not.
    EXPECT_TRUE(IPAddress::isValidIPAddress("10.0.0.1 "));
    EXPECT_FALSE(IPAddress::isValidIPAddress(" 10.0.0.1"));
    EXPECT_FALSE(IPAddress::isValidIPAddress("fe80::1"));
}

// The error belongs to validation and the addresses to splitting; a row can have both, since
// splitting keeps good entries ahead of a bad one.
struct ListCase {
    std::string text;
    std::int64_t error;
    std::vector<std::string> addresses;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ListTable : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListTable, ValidatesAndSplits) {
    const ListCase& c = GetParam();
    EXPECT_EQ(IPAddress::validateIPAddressArray(c.text, kIPFormatV4), c.error) << c.text;
    std::vector<std::string> got;
    for (const IPAddress& a : IPAddress::ipArrayWithDottedDecimalString(c.text)) got.push_back(a.addressString());
    EXPECT_EQ(got, c.addresses) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Lists, ListTable, ::testing::Values(
    ListCase{"1.2.3.4,, 5.6.7.8", 0, {"1.2.3.4", "5.6.7.8"}},
    ListCase{"\t1.2.3.4\r\n5.6.7.8\n", 0, {"1.2.3.4", "5.6.7.8"}},
    ListCase{"1.2.3.4, 5.6.7", 3, {"1.2.3.4"}},
    ListCase{"1.2.3.4;5.6.7.8", 2, {}},
    ListCase{"1.2.3.4 999.1.1.1 5.6.7", 6, {"1.2.3.4"}},
    ListCase{",,,", 0, {}},
    ListCase{"", 0, {}}));

TEST(SubnetMask, FromBitsAndBack) {
    struct Case { std::int32_t bits; const char* text; std::int32_t counted; };
    // Bit counts are clamped to 0 through 32, so -3 acts as 0 and 40 as 32. The ends need their
    // own rows because shifting a 32-bit value by 32 is undefined in C++.
    for (const Case& c : {Case{-3, "0.0.0.0", 0}, Case{0, "0.0.0.0", 0}, Case{1, "128.0.0.0", 1},
                          Case{24, "255.255.255.0", 24}, Case{31, "255.255.255.254", 31},
                          Case{32, "255.255.255.255", 32}, Case{40, "255.255.255.255", 32}}) {
        const SubnetMask mask(c.bits);
        EXPECT_EQ(mask.dottedDecimalString(), c.text) << c.bits;
        EXPECT_EQ(mask.numberOfMaskBits(), c.counted) << c.bits;
    }
}

TEST(SubnetMask, CountsOnlyTheLeadingOnesOfAnyValidMask) {
    struct Case { const char* text; std::int32_t bits; };
    for (const Case& c : {Case{"255.255.0.255", 16}, Case{"0.255.255.255", 0}, Case{"255.255.255.0", 24},
                          Case{"255.255.255.255", 32}}) {
        EXPECT_TRUE(SubnetMask::isValidSubnetMask(c.text));
        auto mask = SubnetMask::subnetMaskWithDottedDecimalString(c.text);
        ASSERT_TRUE(mask) << c.text;
        EXPECT_EQ(mask->numberOfMaskBits(), c.bits) << c.text;
    }
    EXPECT_FALSE(SubnetMask::subnetMaskWithDottedDecimalString("255.255.255"));
}

TEST(SubnetMask, SubnetsAndRouters) {
    const SubnetMask mask(24);
    // A 24-bit mask leaves the low 8 bits for hosts, 0xff, compared in network byte order.
    EXPECT_EQ(mask.hostIDMask(), htonl(0xff));
    auto a = IPAddress::ipAddressWithDottedDecimalString("192.168.1.77");
    auto b = IPAddress::ipAddressWithDottedDecimalString("192.168.1.200");
    auto c = IPAddress::ipAddressWithDottedDecimalString("192.168.2.77");
    EXPECT_TRUE(mask.addressIsOnSameSubnet(*a, *b));
    EXPECT_FALSE(mask.addressIsOnSameSubnet(*a, *c));
    EXPECT_EQ(mask.expectedRouterForAddress(*a).addressString(), "192.168.1.1");
    EXPECT_EQ(SubnetMask(16).expectedRouterForAddress(*c).addressString(), "192.168.0.1");
}

}  // namespace
}  // namespace network
