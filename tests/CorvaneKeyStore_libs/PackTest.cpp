// Word packing and the platform operations table.

#include "CorvaneKeyStore_libs/ZormPack.h"
#include "CorvaneKeyStore_libs/platform/PlatformLib.h"
#include "CorvaneKeyStore_libs/platform/PlatformOps.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace keystore_test {
namespace {

// Checks the word-packed format in both directions, then the table of platform operations. The
// helper here turns a list into a call of the variadic zorm_pack, copies the allocated result and
// frees it, and the tests compare that copy as hex or feed it to zorm_unpack. Unpacking takes one
// target per item, whose length is the capacity on entry and the item's size on return. The
// platform tests check which table slots are filled, that random bytes vary, and that calling an
// empty slot ends the process.
Bytes pack(std::initializer_list<zorm_pack_entry> items) {
    std::uint8_t* buffer = nullptr;
    std::uint32_t size = 0;
    int status = -1;
    const std::vector<zorm_pack_entry> v(items);
    // Variadic arguments cannot be spread from a vector, so each count needs its own call. A list
    // of more than three items matches no case, leaves status at -1 and fails the expectation
    // below.
    switch (v.size()) {
    case 0: status = zorm_pack(&buffer, &size, 0); break;
    case 1: status = zorm_pack(&buffer, &size, 1, v[0]); break;
    case 2: status = zorm_pack(&buffer, &size, 2, v[0], v[1]); break;
    case 3: status = zorm_pack(&buffer, &size, 3, v[0], v[1], v[2]); break;
    }
    EXPECT_EQ(status, 0);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

TEST(PackTest, ItemsArePaddedToWords) {
    // The layout is a little-endian item count, then for each item a length word and the bytes,
    // zero-filled to a multiple of four. The length is the unpadded one: "abc" is stored as 3
    // followed by 61626300. An empty item is just its zero length word, whether its pointer is
    // null or not.
    EXPECT_EQ(toHex(pack({{"abc", 3}, {nullptr, 0}})), "02000000" "03000000" "61626300" "00000000");
    EXPECT_EQ(toHex(pack({})), "00000000");
    EXPECT_EQ(toHex(pack({{"abcd", 4}, {"e", 1}, {"", 0}})),
              "03000000" "04000000" "61626364" "01000000" "65000000" "00000000");
    EXPECT_EQ(zorm_pack_pad(0), 0u);
    EXPECT_EQ(zorm_pack_pad(5), 3u);
    std::uint32_t size = 0;
    EXPECT_EQ(zorm_pack(nullptr, &size, 0), -1);
}

TEST(PackTest, UnpackReadsWhatWasPacked) {
    const Bytes packed = pack({{"abc", 3}, {"hello", 5}});
    // Exactly as large as the item, with no room for a terminator. The strings below are therefore
    // built from the returned length.
    char first[3];
    std::uint64_t firstLength = sizeof first;
    char second[8] = {};
    std::uint64_t secondLength = sizeof second;
    ASSERT_EQ(zorm_unpack(packed.data(), packed.size(), 2, zorm_unpack_target{first, &firstLength},
                          zorm_unpack_target{second, &secondLength}),
              0);
    EXPECT_EQ(std::string(first, firstLength), "abc");
    EXPECT_EQ(std::string(second, secondLength), "hello");

    // Skipping the first, reading only one of two, and a destination too small.
    secondLength = sizeof second;
    // A target with both pointers null skips its item, but the item's length must still be read to
    // find the next one.
    EXPECT_EQ(zorm_unpack(packed.data(), packed.size(), 2, zorm_unpack_target{nullptr, nullptr},
                          zorm_unpack_target{second, &secondLength}),
              0);
    EXPECT_EQ(secondLength, 5u);
    firstLength = 3;
    // Asking for fewer items than the buffer holds is allowed, unlike asking for more.
    EXPECT_EQ(zorm_unpack(packed.data(), packed.size(), 1, zorm_unpack_target{first, &firstLength}), 0);
    std::uint64_t tiny = 2;
    // A capacity of 2 cannot take the 3 bytes of "abc". The call fails and leaves the length at 2,
    // so the needed size is not reported.
    EXPECT_EQ(zorm_unpack(packed.data(), packed.size(), 1, zorm_unpack_target{first, &tiny}), -1);
    EXPECT_EQ(tiny, 2u);
    EXPECT_EQ(zorm_unpack(packed.data(), packed.size(), 1, zorm_unpack_target{first, nullptr}), -1);
}

TEST(PackTest, UnpackRefusesMalformedBuffers) {
    const Bytes empty = pack({});
    EXPECT_EQ(zorm_unpack(empty.data(), empty.size(), 1, zorm_unpack_target{nullptr, nullptr}), -1);
    EXPECT_EQ(zorm_unpack(empty.data(), empty.size(), 0), 0);
    // Even with no items requested the buffer must hold the four-byte count, and three bytes do
    // not.
    const Bytes three = hex("030000");
    EXPECT_EQ(zorm_unpack(three.data(), three.size(), 0), -1);

    // Each case ends too early at a different point. "abc" without its padding byte is refused
    // although the data is complete. The length ffffffff would wrap to 0 if rounded up to a word
    // in 32 bits, so it tests the bounds arithmetic.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"length past the end", "01000000" "05000000" "6162"},
        {"no room for the length", "01000000" "0500"},
        {"padding past the end", "01000000" "03000000" "616263"},
        {"huge length", "01000000" "ffffffff" "61626364"},
        {"count larger than the items", "02000000" "01000000" "61000000"},
    };
    for (const auto& [name, bytes] : cases) {
        const Bytes b = hex(bytes);
        char out[16];
        std::uint64_t length = sizeof out;
        std::uint64_t length2 = sizeof out;
        // Only the last case asks for two items, because its fault shows when the second is read.
        // The others ask for one, and the extra target passed below is then ignored.
        const std::uint32_t count = std::string(name) == "count larger than the items" ? 2 : 1;
        EXPECT_EQ(zorm_unpack(b.data(), b.size(), count, zorm_unpack_target{out, &length},
                              zorm_unpack_target{out, &length2}),
                  -1)
            << name;
    }
}

TEST(PlatformOpsTest, TheTableOffersRandomBytesAndNoCachedKeys) {
    ASSERT_NE(zorm_platform, nullptr);
    EXPECT_EQ(zorm_platform->get_key, nullptr);
    EXPECT_EQ(zorm_platform->get_rng, &zorm_default_rng);
    EXPECT_EQ(zorm_platform->random_bytes, &zorm_random_bytes);
    EXPECT_EQ(zorm_platform->op3, nullptr);

    std::uint8_t key[64];
    std::uint64_t length = sizeof key;
    // With no get_key function in the table, the lookup answers -12 for key 0 and key 9 alike.
    EXPECT_EQ(zorm_platform_cached_key(0, false, key, &length), -12);
    EXPECT_EQ(zorm_platform_cached_key(9, false, key, &length), -12);

    // Starting from zeros shows that the first buffer was filled. Two independent 32-byte draws
    // agree with negligible probability, so the comparison does not make the test unstable.
    Bytes a(32, 0);
    Bytes b(32, 0);
    zorm_platform_random_bytes(a.data(), a.size());
    zorm_random_bytes(b.data(), b.size());
    EXPECT_NE(a, Bytes(32, 0));
    EXPECT_NE(a, b);
    zorm_rng* rng = zorm_platform_get_rng();
    ASSERT_NE(rng, nullptr);
    EXPECT_EQ(rng->generate(rng, 16, a.data()), 0);
}

TEST(PlatformOpsDeathTest, AnEmptySlotStopsTheProcess) {
    // The threadsafe style runs the test binary afresh for the dying statement instead of
    // continuing in a forked copy, which matters if other threads are running. The empty pattern
    // accepts whatever is printed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(zorm_platform_op9(1), "");
}

}  // namespace
}  // namespace keystore_test
