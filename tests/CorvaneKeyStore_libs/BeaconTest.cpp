// The backup beacon and swizzler, the Drask key, sealed hashes, the Keepsel
// state, the window value and the statistics.

#include "CommandShape.h"
#include "CorvaneKeyStore_libs/DerDict.h"
#include "CorvaneKeyStore_libs/DerKeys.h"
#include "CorvaneKeyStore_libs/ZormBeacon.h"
#include "CorvaneKeyStore_libs/ZormResult.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace keystore_test {
namespace {

class BeaconTest : public KeyStoreFixture {
protected:
    // The base set-up runs first, then the state is written; the last test takes that state away
    // again to make the connection fail.
    void SetUp() override {
        KeyStoreFixture::SetUp();
        writeState();
    }
    // Queues one scripted answer for a selector. It has to be queued before the call that consumes
    // it; the third reply field is left empty.
    void reply(std::uint32_t selector, Bytes structure, std::uint32_t result = 0) {
        service->script().queueReply(selector, {result, std::move(structure), {}});
    }
};

// Each byte holds its own index, so a slice taken from the wrong offset shows up in the
// comparison.
Bytes beaconReply() {
    Bytes b(44);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i);
    return b;
}

TEST_F(BeaconTest, BeaconSelectorValueAndLayout) {
    std::uint8_t* out = nullptr;
    std::uint64_t length = 0;
    std::uint64_t value = 0;
    static const Bytes data = text("in");
    reply(135, beaconReply());
    ASSERT_EQ(zorm_bak_get_beacon(0, 3, data.data(), data.size(), &out, &length, &value), 0u);
    // The 44 bytes divide into 8 that are skipped, 28 of beacon (8 to 35) and an 8-byte value (36
    // to 43).
    EXPECT_EQ(length, 28u);
    const Bytes beacon = beaconReply();
    EXPECT_EQ(Bytes(out, out + 28), Bytes(beacon.begin() + 8, beacon.begin() + 36));
    std::uint64_t expectedValue;
    // Read in the machine's own byte order, since memcpy does not swap.
    std::memcpy(&expectedValue, beacon.data() + 36, 8);
    EXPECT_EQ(value, expectedValue);
    std::free(out);
    const auto r = service->script().requests(135).at(0);
    // Flag 0 and value 3 give 1 | 0x30000, that is 0x30001. The leading 1 marks a beacon request;
    // the swizzler uses the same selector with 2.
    EXPECT_EQ(r.scalars, (std::vector<std::uint64_t>{1, (0 ^ 1) | (3u << 16)}));
    EXPECT_EQ(r.structure, data);

    // A 40-byte beacon: the internal form pads it to 44, the outer one refuses it.
    reply(135, Bytes(40, 1));
    ASSERT_EQ(zorm_bak_get_beacon_internal(0, nullptr, 0, &out, &length), 0u);
    EXPECT_EQ(length, 44u);
    // Byte 39 is the last one received and byte 40 the first of the four zero bytes of padding.
    EXPECT_EQ(out[39], 1u);
    EXPECT_EQ(out[40], 0u);
    std::free(out);
    reply(135, Bytes(40, 1));
    EXPECT_EQ(zorm_bak_get_beacon(1, 0, nullptr, 0, &out, &length, nullptr), ZORM_ERROR_UNEXPECTED_KIND);
    // Flag 1 with value 0 gives selector 0, and the refused call had still sent its request.
    EXPECT_EQ(service->script().requests(135).back().scalars.at(1), 0u);
}

// The selector value is (flag XOR 1) OR (value << 16) on the flag as the
// caller gave it, not on a flag folded to 0 or 1 first.
TEST_F(BeaconTest, BeaconSelectorTakesTheFlagAsGiven) {
    struct Case {
        int flag;
        std::uint32_t value;
        std::uint64_t selector;
    };
    // Flag 2 gives 3, where a flag folded to 1 would give 0. Flag 6 with 0xffff gives 7 |
    // 0xffff0000. Flag -1 gives -2, which is sign-extended to 64 bits and so fills the upper half
    // with ones.
    for (const Case& c : {Case{0, 0, 1}, Case{1, 0, 0}, Case{2, 0, 3}, Case{3, 1, 0x10002}, Case{6, 0xffff, 0xffff0007},
                          Case{-1, 0, 0xfffffffffffffffeull}}) {
        reply(135, beaconReply());
        std::uint8_t* out = nullptr;
        std::uint64_t length = 0;
        ASSERT_EQ(zorm_bak_get_beacon(c.flag, c.value, nullptr, 0, &out, &length, nullptr), 0u) << c.flag;
        std::free(out);
        EXPECT_EQ(service->script().requests(135).back().scalars, (std::vector<std::uint64_t>{1, c.selector}))
            << "flag " << c.flag << ", value " << c.value;
    }
}

TEST_F(BeaconTest, SwizzlerValues) {
    Bytes swizzler(200);
    for (std::size_t i = 0; i < swizzler.size(); ++i) swizzler[i] = static_cast<std::uint8_t>(i);
    reply(135, swizzler);
    std::uint8_t* first = nullptr;
    std::uint8_t* second = nullptr;
    std::uint64_t firstLength = 0;
    std::uint64_t secondLength = 0;
    ASSERT_EQ(zorm_bak_get_swizzler(&first, &firstLength, &second, &secondLength), 0u);
    // The first part is bytes 8 to 47 and the second bytes 48 to 192. As each byte holds its
    // index, the values 8, 48 and 192 prove both offsets and the end; the last 7 bytes of the
    // reply are not handed out.
    EXPECT_EQ(firstLength, 40u);
    EXPECT_EQ(secondLength, 145u);
    EXPECT_EQ(first[0], 8u);
    EXPECT_EQ(second[0], 48u);
    EXPECT_EQ(second[144], 192u);
    std::free(first);
    std::free(second);
    EXPECT_EQ(service->script().requests(135).at(0).scalars, (std::vector<std::uint64_t>{2, 0}));
}

TEST_F(BeaconTest, SealedHashes) {
    const Bytes id = hex("000102030405060708090a0b0c0d0e0f");
    const Bytes hashes(48, 0xcc);
    reply(114, {});
    EXPECT_EQ(zorm_sealed_hashes_set(id.data(), 0x80, hashes.data(), hashes.size()), 0u);
    // The content is 18 + 4 + 50 = 72 bytes, hence length 48 in hex. The number 0x80 is written as
    // 00 80, because a lone 80 would read as negative in DER.
    EXPECT_EQ(toHex(service->script().requests(114).at(0).structure),
              "30480410" + toHex(id) + "0202008004" "30" + toHex(hashes));

    // 48 bytes were accepted above; one more is answered with the same status as no hashes at all.
    const Bytes tooMany(49, 1);
    const std::uint32_t missing = static_cast<std::uint32_t>(ZORM_STATUS_MISSING_ARGUMENT);
    EXPECT_EQ(zorm_sealed_hashes_set(id.data(), 1, tooMany.data(), tooMany.size()), missing);
    EXPECT_EQ(zorm_sealed_hashes_set(id.data(), 1, nullptr, 0), missing);
    // A missing identifier is a missing required pointer: 0xe00002c2, before
    // the connection; missing hashes come first.
    EXPECT_EQ(zorm_sealed_hashes_set(nullptr, 1, hashes.data(), 4), ZORM_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(zorm_sealed_hashes_set(nullptr, 1, nullptr, 0), missing);
    // Still the single request from the good call, so none of the refused ones reached the
    // service.
    EXPECT_EQ(service->script().requests(114).size(), 1u);
}

TEST_F(BeaconTest, WindowDraskKeyAndKeepselState) {
    std::uint64_t window = 5;
    EXPECT_EQ(zorm_get_cx_window(nullptr), static_cast<std::uint32_t>(ZORM_STATUS_MISSING_ARGUMENT));
    // The reply must be exactly 8 bytes. With 9 the call fails and the caller's value stays 5.
    reply(152, Bytes(9, 1));
    EXPECT_EQ(zorm_get_cx_window(&window), ZORM_ERROR_REPLY_SIZE);
    EXPECT_EQ(window, 5u);
    // Little-endian, so the first byte alone makes the value 1.
    reply(152, hex("0100000000000000"));
    EXPECT_EQ(zorm_get_cx_window(&window), 0u);
    EXPECT_EQ(window, 1u);

    std::uint8_t* key = nullptr;
    std::uint64_t keyLength = 0;
    EXPECT_EQ(zorm_get_drask_key(nullptr, &keyLength), ZORM_ERROR_BAD_ARGUMENT);
    reply(150, text("drask"));
    ASSERT_EQ(zorm_get_drask_key(&key, &keyLength), 0u);
    EXPECT_EQ(Bytes(key, key + keyLength), text("drask"));
    std::free(key);

    der_dict dict = {};
    der_dict_add_int(&dict, DER_KEY(ses), 2);
    der_dict_add_int(&dict, DER_KEY(mua), 10);
    std::uint8_t* der = nullptr;
    std::size_t length = 0;
    ASSERT_EQ(der_dict_encode(&dict, &der, &length), 0);
    der_dict_free(&dict);
    // The reply is a DER dictionary made with the library's own encoder; its bytes are copied
    // before the buffer is freed.
    reply(139, Bytes(der, der + length));
    std::free(der);
    zorm_keepsel_state state = {};
    EXPECT_EQ(zorm_keepsel_get_state(-1, &state), 0u);
    EXPECT_EQ(state.ses, 2u);
    EXPECT_EQ(state.mua, 10u);
    // The handle -1 travels as a 64-bit scalar with its sign extended.
    EXPECT_EQ(service->script().requests(139).at(0).scalars, (std::vector<std::uint64_t>{signExtended(-1)}));
    // The service reports success here, yet an empty reply is an error for the caller, and so is
    // one that is not a dictionary.
    reply(139, {});
    EXPECT_EQ(zorm_keepsel_get_state(-1, &state), ZORM_ERROR_BAD_ARGUMENT);
    reply(139, text("junk"));
    EXPECT_EQ(zorm_keepsel_get_state(-1, &state), ZORM_ERROR_BAD_ARGUMENT);
}

TEST_F(BeaconTest, StatisticsAnswerZeroOrOne) {
    std::uint64_t a = 0, b = 0, c = 0, d = 0;
    // Six one-byte fields, 18 bytes (0x12), with tags running from [5] down to [0] and each value
    // equal to its tag number. The result 4, 2, 5, 3 therefore names the field that fills each
    // output and shows that they are not filled in reply order.
    reply(158, hex("3012850105840104830103820102810101800100"));
    EXPECT_EQ(ZORMGetStashStats(&a, &b, &c, &d), 0u);
    EXPECT_EQ((std::vector<std::uint64_t>{a, b, c, d}), (std::vector<std::uint64_t>{4, 2, 5, 3}));
    reply(158, hex("3000"));
    EXPECT_EQ(ZORMGetStashStats(&a, nullptr, nullptr, nullptr), 1u);

    std::uint8_t s[5] = {9, 9, 9, 9, 9};
    // 15 bytes are one too few: the call answers 1 and leaves the outputs alone.
    reply(163, Bytes(15, 1));
    EXPECT_EQ(ZORMGetKeyBagStats(&s[0], &s[1], &s[2], &s[3], &s[4]), 1u);
    EXPECT_EQ(s[0], 9u);
    reply(163, hex("0102030405060708090a0b0c0d0e0f10"));
    // An output may be null and is then skipped; the others still get their own byte, so the fifth
    // is 5 and not 4.
    EXPECT_EQ(ZORMGetKeyBagStats(&s[0], nullptr, &s[2], &s[3], &s[4]), 0u);
    EXPECT_EQ(s[0], 1u);
    EXPECT_EQ(s[1], 9u);
    EXPECT_EQ(s[4], 5u);

    // Both steps come before the call so that it has to connect anew, with no state to connect by.
    removeState();
    zorm::resetConnectionsForTesting();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ZORMGetKeyBagStats(nullptr, nullptr, nullptr, nullptr, nullptr), 1u);
    // Compared as a whole, so the wording, the numbers and the closing newline of this message all
    // have to stay as they are.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "zorm:pid:-1,:ZORMGetKeyBagStats:4246: zorm connection failed\n");
}

}  // namespace
}  // namespace keystore_test
