// Key-bag, stash, backup and persona commands: request shapes, identifiers,
// packed structures and the replies they hand out.

#include "CommandShape.h"
#include "CorvaneKeyStore_libs/ZormKeyBag.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "platform/services/keystore/KeyStoreDer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace keystore_test {
namespace {

// The volume and persona identifiers share no byte value, so a request carrying the wrong one
// cannot match.
const Bytes kVolume = hex("101112131415161718191a1b1c1d1e1f");
const Bytes kPersona = hex("202122232425262728292a2b2c2d2e2f");
const Bytes kZero16(16, 0);

class KeyBagTest : public KeyStoreFixture {
protected:
    // The base class registers the store, but it counts as present only while its state file
    // exists, so the commands need the file written before they run.
    void SetUp() override {
        KeyStoreFixture::SetUp();
        writeState();
    }
};

TEST_F(KeyBagTest, RequestShapes) {
    // The buffers are static because the lambdas in the table capture nothing and can reach only
    // static variables.
    static const Bytes pass = text("pass");
    static const Bytes second = text("2nd");
    static const Bytes blob = text("blob");
    static const Bytes cookie = text("cookie");
    static Bytes a5Bytes = text("kek");
    static int32_t handle = 0;
    static std::uint8_t out108[108];
    static std::uint8_t id[16];
    static std::uint8_t* outData = nullptr;
    static std::uint32_t outLength = 0;
    // Handles travel as 64-bit scalars, and a negative one keeps its sign: -1 is expected with all
    // 64 bits set.
    const std::uint64_t m1 = signExtended(-1);
    // Each row gives a call, its method number and the scalars expected, then the structure bytes
    // and the bytes found behind addresses where there are some. kAnyAddress marks pointer
    // scalars, whose values differ from run to run.
    const std::vector<Shape> rows = {
        {"stash create for bag and kek",
         [] {
             // The arguments are not sent in call order: the third, 2, moves behind 3 and 4. The
             // item goes out as an address and a length of 7, the size of its encoded form and not
             // of the 3 bytes in kek.
             zorm_data a5 = {a5Bytes.data(), a5Bytes.size()};
             return zorm_stash_create_for_bag_and_kek(-2, 1, 2, 3, 4, &a5);
         },
         33, {signExtended(-2), 1, 3, 4, 2, kAnyAddress, 7}, {}},
        {"stash create for bag", [] { return zorm_stash_create_for_bag(5, 1, 3, 4); }, 33,
         {5, 1, 3, 4, 0, kAnyAddress, 4}},
        {"stash load", [] { return zorm_stash_load(5); }, 34, {5, 0}},
        {"create bag", [] { return zorm_create_bag(pass.data(), 4, 7, &handle); }, 2,
         {7, m1, kAnyAddress, 4, 0, 0, 0}, {}, {pass}},
        {"create bag, second data, flagged",
         [] { return zorm_create_bag_kind8000002_with_data_flagged(pass.data(), 4, second.data(), 3, 9, &handle); }, 2,
         {0x8000002, 9, kAnyAddress, 4, kAnyAddress, 3, 1}, {}, {pass, second}},
        {"load bag", [] { return zorm_load_bag(blob.data(), 4, &handle); }, 6, {}, blob},
        {"invalidate bag", [] { return zorm_invalidate_bag(blob.data(), 4); }, 87, {}, blob},
        {"unlock with sync bag", [] { return zorm_unlock_with_sync_bag(blob.data(), 4, 1ull << 35, -3, 6); }, 67,
         {6, 1ull << 35, signExtended(-3), 1}, blob},
        {"unlock with sync bag, fourth 0", [] { return zorm_unlock_with_sync_bag_a4_0(blob.data(), 4, 1, 2, 6); }, 67,
         {6, 1, 2, 0}, blob},
        {"copy volume cookie", [] { return zorm_copy_volume_cookie(5, &outData, &outLength); }, 68, {5},
         packed({kZero16})},
        {"get system with handle 0 sends no scalar", [] { return zorm_get_system(0, nullptr); }, 14, {}},
        {"get system", [] { return zorm_get_system(-1, nullptr); }, 14, {m1}},
        {"set keybag for volume with cookie",
         [] { return zorm_set_keybag_for_volume_with_cookie(5, kVolume.data(), 2, cookie.data(), 6); }, 65, {5, 2},
         packed({kVolume, cookie, kZero16})},
        {"set keybag for volume", [] { return zorm_set_keybag_for_volume(5, kVolume.data(), 2); }, 65, {5, 2},
         packed({kVolume, {}, kZero16})},
        {"backup disable volume", [] { return zorm_backup_disable_volume(kVolume.data()); }, 111, {},
         packed({kVolume})},
        {"backup rewrap key",
         [] { return zorm_backup_rewrap_key(kVolume.data(), blob.data(), 4, -1, 1ull << 40, 3, out108); }, 113,
         {m1, 1ull << 40, 3}, packed({kVolume, blob})},
        {"backup rewrap ek",
         [] { return zorm_backup_rewrap_ek(kVolume.data(), blob.data(), 4, second.data(), 3, 1, 2, 3, out108); },
         113, {1, 2, 3}, packed({kVolume, blob, second})},
        {"rewrap key for backup",
         [] { return zorm_rewrap_key_for_backup(blob.data(), 4, -1, 2, 3, 4, out108); }, 24, {m1, 2, 3, 4}, blob},
        {"kc backup unwrap key",
         [] {
             // The capacity of 108 is not what is sent; the second scalar expected is 64.
             std::uint32_t length = 108;
             return zorm_kc_backup_unwrap_key(1ull << 33, blob.data(), 4, out108, &length);
         },
         130, {1ull << 33, 64}, blob},
        {"kc backup get handle", [] { return zorm_kc_backup_get_handle(-1, &handle); }, 131, {m1}},
        {"persona create", [] { return zorm_keybag_persona_create(5, 1, 2, kPersona.data()); }, 96, {5, 1, 2},
         packed({kPersona})},
        {"persona create with flags", [] { return zorm_keybag_persona_create_with_flags(5, 1, 2, kPersona.data(), 8); },
         117, {5, 1, 2, 8}, packed({kPersona})},
        {"persona delete", [] { return zorm_keybag_persona_delete(5, kPersona.data()); }, 98, {5},
         packed({kPersona})},
        {"backup copy current bag uuid", [] { return zorm_backup_copy_current_bag_uuid(kVolume.data(), id); }, 112,
         {}, packed({kVolume})},
    };
    expectShapes(*service, rows);
}

TEST_F(KeyBagTest, StashRequestIsASequenceOfTheKekItem) {
    Bytes kek = text("kek");
    zorm_data item = {kek.data(), kek.size()};
    service->script().queueReply(33, {0, {}, {}});
    EXPECT_EQ(zorm_stash_create_for_bag_and_kek(1, 2, 3, 4, 5, &item), 0u);
    using platform::keystore::KeyStoreDer;
    // The table above accepts any address for the item, so the bytes behind it are checked here.
    // For kek they are 30 05 04 03 6b 65 6b: a sequence of 5 bytes holding an octet string of 3, 7
    // bytes in all.
    EXPECT_EQ(toHex(service->script().requests(33).at(0).addressed),
              toHex(KeyStoreDer::sequence(KeyStoreDer::octetString(kek))));
}

TEST_F(KeyBagTest, NullIdentifiersAndMissingArgumentsAreRefused) {
    std::uint8_t out[108];
    std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    // The calls run while the array is filled, each lacking at least one required pointer. They
    // must all fail in the same way, before a command reaches the store.
    const std::uint32_t results[] = {
        zorm_backup_disable_volume(nullptr),
        zorm_backup_rewrap_key(nullptr, "k", 1, 0, 0, 0, out),
        zorm_backup_rewrap_ek(kVolume.data(), nullptr, 1, "s", 1, 0, 0, 0, out),
        zorm_keybag_persona_create(1, 0, 0, nullptr),
        zorm_keybag_persona_delete(1, nullptr),
        zorm_copy_volume_cookie_persona(1, nullptr, &data, &length),
        zorm_set_keybag_for_volume(1, nullptr, 0),
        zorm_backup_enable_volume(nullptr, 0, 0, &data, &length),
        zorm_load_bag(nullptr, 0, nullptr),
        zorm_wrap_key("k", 1, 0, 0, nullptr, &length, nullptr),
        zorm_keybag_persona_list(1, nullptr, &length),
    };
    for (std::uint32_t r : results) EXPECT_EQ(r, ZORM_ERROR_BAD_ARGUMENT);
    // The user-client open is left out of this list, so opening the store alone would not fail the
    // test.
    EXPECT_TRUE(commandRequests().empty());
}

TEST_F(KeyBagTest, BackupRewrapNeverSendsAnEmptyStructure) {
    std::uint8_t out[108];
    // With a length of -1 the structure cannot be built. The call must then stop with an error,
    // since sending the command without its structure would be a different request.
    EXPECT_EQ(zorm_backup_rewrap_key(kVolume.data(), "k", -1, 0, 0, 0, out), ZORM_ERROR_NO_MEMORY);
    EXPECT_EQ(zorm_backup_rewrap_ek(kVolume.data(), "f", -1, "s", -1, 0, 0, 0, out), ZORM_ERROR_NO_MEMORY);
    EXPECT_TRUE(commandRequests().empty());
}

TEST_F(KeyBagTest, RepliesHandedOut) {
    std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    // A queued reply holds the result, the structure bytes and the scalars, in that order.
    service->script().queueReply(3, {0, text("saved bag"), {}});
    ASSERT_EQ(zorm_save_bag(4, &data, &length), 0u);
    EXPECT_EQ(Bytes(data, data + length), text("saved bag"));
    // The caller owns the returned buffer and releases it with free.
    std::free(data);

    service->script().queueReply(97, {0, {}, {}});
    // A recognisable non-null value, so the check below proves that an empty reply sets the
    // pointer to null and does not merely leave it alone. It must never be read or freed.
    data = reinterpret_cast<std::uint8_t*>(0x1);
    ASSERT_EQ(zorm_keybag_persona_list(4, &data, &length), 0u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);

    // The store reports success here, but the size of the structure is checked as well, and 35
    // bytes are refused.
    service->script().queueReply(68, {0, Bytes(35, 1), {}});
    EXPECT_EQ(zorm_copy_volume_cookie(4, &data, &length), ZORM_ERROR_REPLY_SIZE);

    std::uint8_t id[16] = {};
    // An identifier must be exactly 16 bytes. One byte less is an error even with a result of 0,
    // so a partial identifier is not reported as success.
    service->script().queueReply(132, {0, Bytes(15, 1), {}});
    EXPECT_EQ(zorm_kc_backup_get_uuid(1, id), ZORM_ERROR_REPLY_SIZE);
    service->script().queueReply(132, {0, Bytes(16, 9), {}});
    EXPECT_EQ(zorm_kc_backup_get_uuid(1, id), 0u);
    EXPECT_EQ(id[15], 9u);

    // Starts at neither 0 nor 1, to show that the call writes it. The scalar 5 in the reply is
    // reduced to 1, as any nonzero value means set.
    std::uint8_t flag = 7;
    service->script().queueReply(34, {0, {}, {5}});
    EXPECT_EQ(zorm_stash_load_with_flag(2, &flag), 0u);
    EXPECT_EQ(flag, 1u);
    // The second scalar is 1 here and 0 for the plain stash load in the table above; it is what
    // tells the two requests apart.
    EXPECT_EQ(service->script().requests(34).back().scalars, (std::vector<std::uint64_t>{2, 1}));
    // On failure the store's code is passed on and the flag is cleared from 1 to 0, although the
    // reply again carries a 5.
    service->script().queueReply(34, {0xe00002d5, {}, {5}});
    EXPECT_EQ(zorm_stash_load_with_flag(2, &flag), 0xe00002d5u);
    EXPECT_EQ(flag, 0u);

    Bytes wrapped(40, 0);
    // Goes in as the room available, 40, and comes back as the size of the reply, 7 for the bytes
    // of "wrapped".
    std::uint32_t capacity = 40;
    std::uint32_t scalar = 0;
    service->script().queueReply(10, {0, text("wrapped"), {3}});
    EXPECT_EQ(zorm_wrap_key("key", 3, 1, 2, wrapped.data(), &capacity, &scalar), 0u);
    EXPECT_EQ(capacity, 7u);
    EXPECT_EQ(scalar, 3u);
    // The two numbers are sent in reverse: the call passes 1 then 2, the request carries 2 then 1.
    EXPECT_EQ(service->script().requests(10).back().scalars, (std::vector<std::uint64_t>{2, 1}));
}

}  // namespace
}  // namespace keystore_test
