// The parameter records: round trips, field widths and signs, what each
// decoder refuses, and that a failed decode leaves nothing stale.

#include "DictBytes.h"
#include "CorvaneKeyStore_libs/DerKeys.h"
#include "CorvaneKeyStore_libs/ZormRecords.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace keystore_test {
namespace {


TEST(RecordsTest, DeviceStateRoundTripsWithAndWithoutTheExtendedPart) {
    // The record is zeroed first, so any member not set below has a known value when it is
    // encoded.
    zorm_device_state in;
    std::memset(&in, 0, sizeof in);
    in.ss = 1;
    in.sls = 2;
    // Bit 40 lies outside 32 bits, so a field cut to 32 bits anywhere on the way would come back
    // as 0.
    in.sb = 1ull << 40;
    in.sfa = 4;
    in.sgs = 5;
    // Set to a nonzero value on purpose: the 0 expected after decoding then shows that the byte
    // was dropped in transit and not merely zero from the start.
    in.not_carried[0] = 0xaa;
    in.srcd = 6;
    in.sms = 7;
    in.bh = -1;
    in.mua = 10;
    std::memset(in.uuuid, 0x11, 16);
    in.sas = -3;
    in.sgpe = 4;
    in.lt = 8;
    in.cxw = 9;

    // The same input goes through both forms. The short form leaves out sas and cxw, and the
    // decoder still has to give them a value.
    for (bool extended : {false, true}) {
        std::uint8_t* der = nullptr;
        std::uint32_t length = 0;
        ASSERT_EQ(zorm_device_state_encode(&in, extended, &der, &length), 0);
        zorm_device_state out;
        // The 0x77 fill makes untouched members visible. In the short form sas and cxw must read
        // as 0, so the decoder has to write them even when the encoding lacks them.
        std::memset(&out, 0x77, sizeof out);
        ASSERT_EQ(zorm_device_state_decode(der, length, &out), 0);
        // The device state is a packed record: its members are read by value (+),
        // never bound to a reference, which could be misaligned.
        EXPECT_EQ(+out.sb, 1ull << 40);
        EXPECT_EQ(+out.bh, -1);
        EXPECT_EQ(+out.mua, 10u);
        EXPECT_EQ(+out.uuuid[15], 0x11);
        EXPECT_EQ(+out.not_carried[0], 0) << "the two bytes are not carried";
        EXPECT_EQ(+out.sas, extended ? -3 : 0);
        EXPECT_EQ(+out.cxw, extended ? 9u : 0u);
        if (!extended) {
            // "bh" = -1 travels as the one-byte INTEGER 0xFF.
            const Bytes encoded(der, der + length);
            // The bytes read 0c 02 62 68, a two-character UTF8String "bh", then 02 01 ff, an
            // INTEGER of one byte. A longer form such as 02 04 ff ff ff ff would also decode to
            // -1, but it is not minimal DER and would fail here.
            EXPECT_NE(toHex(encoded).find("0c0262680201ff"), std::string::npos) << toHex(encoded);
        }
        // The encoder hands over a malloc'd buffer on each pass, and der is declared inside the
        // loop, so it has to be released before the pass ends.
        std::free(der);
    }
}

TEST(RecordsTest, DecodersRefuseWhatTheyCannotRead) {
    // Tag 30 with length 0 is an empty SEQUENCE: well-formed DER, but not the container these
    // records use.
    const Bytes notADictionary = hex("3000");
    zorm_device_state device;
    // Three kinds of bad input share the result -1: a length of zero, a null pointer with a
    // nonzero length, and a readable element of the wrong type.
    EXPECT_EQ(zorm_device_state_decode(notADictionary.data(), 0, &device), -1);
    EXPECT_EQ(zorm_device_state_decode(notADictionary.data(), notADictionary.size(), &device), -1);
    zorm_keepsel_state keepsel;
    EXPECT_EQ(zorm_keepsel_state_decode(nullptr, 4, &keepsel), -1);
    EXPECT_EQ(zorm_keepsel_state_decode(notADictionary.data(), notADictionary.size(), &keepsel), -1);

    zorm_blob_state blob;
    // With every byte at 0x55, kt starts nonzero, so the 0 checked after the failed decode can
    // only come from the decoder clearing it.
    std::memset(&blob, 0x55, sizeof blob);
    const Bytes noSr = dictionary([](der_dict& d) {
        // The temporary vector lives until the end of this statement, so the bytes have to be
        // taken over during the call and not when the dictionary is finished.
        der_dict_add_data(&d, DER_KEY(kid), Bytes(16, 1).data(), 16);
        der_dict_add_data(&d, DER_KEY(id), Bytes(16, 2).data(), 16);
    });
    EXPECT_EQ(zorm_blob_state_decode(noSr.data(), noSr.size(), &blob), -1);
    EXPECT_EQ(blob.kt, 0u) << "a failed decode clears the record";

    // A pub of 66 bytes is one more than the 65 that goodPeer gets accepted below, so the limit is
    // tested right at its edge.
    const Bytes longPub = dictionary([](der_dict& d) { der_dict_add_data(&d, DER_KEY(pub), Bytes(66, 1).data(), 66); });
    zorm_remote_peer_state peer;
    EXPECT_EQ(zorm_remote_peer_state_decode(longPub.data(), longPub.size(), &peer), -1);
    // The same idea from the other side: two bytes of pkcv are refused, while the three in
    // goodPeer are accepted and read back up to index 2.
    const Bytes shortPkcv = dictionary([](der_dict& d) { der_dict_add_data(&d, DER_KEY(pkcv), "ab", 2); });
    EXPECT_EQ(zorm_remote_peer_state_decode(shortPkcv.data(), shortPkcv.size(), &peer), -1);
    const Bytes goodPeer = dictionary([](der_dict& d) {
        der_dict_add_data(&d, DER_KEY(pub), Bytes(65, 4).data(), 65);
        der_dict_add_data(&d, DER_KEY(pkcv), "abc", 3);
        der_dict_add_int(&d, DER_KEY(ps), 3);
    });
    // peer has just been through two failed decodes. This one has to succeed regardless of them,
    // and ASSERT keeps the field checks from running on a record that was not filled.
    ASSERT_EQ(zorm_remote_peer_state_decode(goodPeer.data(), goodPeer.size(), &peer), 0);
    EXPECT_EQ(peer.pub_length, 65u);
    EXPECT_EQ(peer.ps, 3u);
    EXPECT_EQ(peer.pkcv[2], 'c');

    std::uint8_t uuid[16], guid[16], kid[16];
    // Only uuid and guid are present. The triple is all or nothing, so the absent kid makes the
    // whole decode fail.
    const Bytes twoOfThree = dictionary([](der_dict& d) {
        der_dict_add_data(&d, DER_KEY(uuid), Bytes(16, 1).data(), 16);
        der_dict_add_data(&d, DER_KEY(guid), Bytes(16, 2).data(), 16);
    });
    EXPECT_EQ(zorm_identifier_triple_decode(twoOfThree.data(), twoOfThree.size(), uuid, guid, kid), -1);
}

TEST(RecordsTest, BlobStateFillsCapAndRefcOnlyWhenTheirFlagsSay) {
    struct Case {
        std::int64_t flags;
        std::uint64_t cap;
        std::uint32_t refc;
    };
    // Bit 0x400 admits cap and bit 0x800 admits refc, each on its own. With 0xc00 both come
    // through, as 500 and 6; with 0 neither does.
    const Case cases[] = {{0, 0, 0}, {0x400, 500, 0}, {0x800, 0, 6}, {0xc00, 500, 6}};
    for (const auto& c : cases) {
        const Bytes der = dictionary([&](der_dict& d) {
            der_dict_add_int(&d, DER_KEY(kt), 1);
            der_dict_add_data(&d, DER_KEY(kid), Bytes(16, 1).data(), 16);
            der_dict_add_data(&d, DER_KEY(id), Bytes(16, 2).data(), 16);
            der_dict_add_int(&d, DER_KEY(f), c.flags);
            der_dict_add_data(&d, DER_KEY(sr), Bytes(12, 3).data(), 12);
            // Both entries are written in every case, whatever the flags. A 0 in the decoded
            // record therefore means that the flag held the value back, not that it was missing
            // from the input.
            der_dict_add_int(&d, DER_KEY(cap), 500);
            der_dict_add_int(&d, DER_KEY(refc), 6);
        });
        // Declared inside the loop, so a cap or refc decoded in one case cannot pass for the
        // result of the next.
        zorm_blob_state blob;
        ASSERT_EQ(zorm_blob_state_decode(der.data(), der.size(), &blob), 0);
        EXPECT_EQ(blob.cap, c.cap) << c.flags;
        EXPECT_EQ(blob.refc, c.refc) << c.flags;
        EXPECT_EQ(blob.sr[7], 3u) << "the first 8 bytes of sr";
    }
}

TEST(RecordsTest, OptionRecordsRoundTrip) {
    zorm_persona_options persona = {ZORM_PERSONA_HAS_VOLUME, {}, {}};
    std::memset(persona.volume_uuid, 0x42, 16);
    std::uint8_t* der = nullptr;
    std::uint32_t length = 0;
    ASSERT_EQ(zorm_persona_options_encode(&persona, &der, &length), 0);
    zorm_persona_options back;
    ASSERT_EQ(zorm_persona_options_decode(der, length, &back), 0);
    EXPECT_EQ(back.flags, ZORM_PERSONA_HAS_VOLUME);
    EXPECT_EQ(back.volume_uuid[0], 0x42);
    std::free(der);

    // Without flags there is nothing to encode, and that counts as success with no buffer. der
    // still holds the pointer freed above, so the null check also proves that the encoder
    // overwrites it, and nothing needs freeing afterwards.
    persona.flags = 0;
    ASSERT_EQ(zorm_persona_options_encode(&persona, &der, &length), 0);
    EXPECT_EQ(der, nullptr);
    EXPECT_EQ(length, 0u);
    // A missing output pointer is refused with -23 even though these options would produce no
    // bytes.
    EXPECT_EQ(zorm_persona_options_encode(&persona, nullptr, &length), -23);

    zorm_lockrel_options lockrel = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12}};
    ASSERT_EQ(zorm_lockrel_options_encode(&lockrel, &der, &length), 0);
    zorm_lockrel_options lockrelBack;
    ASSERT_EQ(zorm_lockrel_options_decode(der, length, &lockrelBack), 0);
    // Comparing the whole record at once covers both members, so swapped or shortened bytes in
    // either would show.
    EXPECT_EQ(std::memcmp(&lockrel, &lockrelBack, sizeof lockrel), 0);
    std::free(der);
}

TEST(RecordsTest, AuthenticationItems) {
    const Bytes label = text("label");
    zorm_auth_items items = {};
    // Only slot 2 is filled. The label must return in the same slot while slot 0 stays null, which
    // shows that items are placed by their key and not by the order in which they appear.
    items.items[2] = {label.data(), static_cast<std::uint32_t>(label.size())};
    std::uint8_t* der = nullptr;
    std::uint32_t length = 0;
    ASSERT_EQ(zorm_auth_items_encode(&items, &der, &length), 0);
    zorm_auth_items back;
    ASSERT_EQ(zorm_auth_items_decode(der, length, &back), 0);
    // An item is just a pointer and a length, so the bytes are compared before der is freed.
    EXPECT_EQ(Bytes(back.items[2].data, back.items[2].data + back.items[2].length), label);
    EXPECT_EQ(back.items[0].data, nullptr);
    std::free(der);

    const zorm_auth_items none = {};
    // An item set with nothing in it gives -1 and a null set gives -11, so a caller can tell the
    // two apart.
    EXPECT_EQ(zorm_auth_items_encode(&none, &der, &length), -1);
    EXPECT_EQ(zorm_auth_items_encode(nullptr, &der, &length), -11);

    // "lbl" twice.
    const Bytes twice = dictionary([](der_dict& d) {
        der_dict_add_data(&d, DER_KEY(lbl), "a", 1);
        der_dict_add_data(&d, DER_KEY(lbl), "b", 1);
    });
    // A repeated key makes the item decoder fail with -19 instead of picking the first or last
    // value. zorm_bc_decode returns its value directly, so here its answer is simply 0.
    EXPECT_EQ(zorm_auth_items_decode(twice.data(), twice.size(), &back), -19);
    EXPECT_EQ(zorm_bc_decode(twice.data(), twice.size()), 0u);
}

TEST(RecordsTest, OperationNamesAndBc) {
    // The value of "o" is itself an encoded key: two bytes of tag and length plus three letters
    // make the 5 that ends the range. For "oe" below it is 2 + 2 = 4.
    const Bytes okd = dictionary([](der_dict& d) { der_dict_add_raw(&d, DER_KEY(o), DER_KEY(okd), DER_KEY(okd) + 5); });
    EXPECT_EQ(zorm_operation_decode(okd.data(), okd.size()), 29u);
    const Bytes oe = dictionary([](der_dict& d) { der_dict_add_raw(&d, DER_KEY(o), DER_KEY(oe), DER_KEY(oe) + 4); });
    EXPECT_EQ(zorm_operation_decode(oe.data(), oe.size()), 1u);
    const Bytes none = dictionary([](der_dict& d) { der_dict_add_int(&d, DER_KEY(bc), 0x47); });
    EXPECT_EQ(zorm_operation_decode(none.data(), none.size()), 0u);
    // 0x47 comes back as 7, so the higher bits of bc are masked off.
    EXPECT_EQ(zorm_bc_decode(none.data(), none.size()), 7u);
}

TEST(RecordsTest, PasscodeDerivationTuple) {
    const Bytes data = text("salt");
    const std::size_t size = zorm_passcode_derivation_size(data.size(), 1, 0, 0x1ffffffffull);
    Bytes buffer(size);
    ASSERT_EQ(zorm_passcode_derivation_encode(data.data(), data.size(), 1, 0, 0x1ffffffffull, buffer.data(), size), 0);
    // 30 13 opens 19 bytes of content: 83 01 01 and 82 01 00 for the two small arguments, 81 05
    // 01ffffffff for the 33-bit one, and 80 04 with "salt". The tags run downwards, and the
    // integer takes only the five bytes it needs.
    EXPECT_EQ(toHex(buffer), "3013830101820100810501ffffffff800473616c74");
    // The buffer must have exactly the encoded size. With the last number reduced to 1 the tuple
    // needs 17 bytes, yet the 22 offered here are refused although they would hold it.
    Bytes tooBig(size + 1);
    EXPECT_EQ(zorm_passcode_derivation_encode(data.data(), data.size(), 1, 0, 1, tooBig.data(), tooBig.size()), -23);

    const std::uint8_t* out = nullptr;
    std::size_t outLength = 0;
    // Each flag starts as the opposite of what is expected, so one that the decoder never wrote
    // would fail. The encoded 1, 0 and 0x1ffffffff come back as true, false and true.
    bool f1 = false, f2 = true, f3 = false;
    ASSERT_EQ(zorm_passcode_derivation_decode(&out, &outLength, &f1, &f2, &f3, buffer.data(), buffer.size()), 0);
    EXPECT_TRUE(f1);
    EXPECT_FALSE(f2);
    EXPECT_TRUE(f3);
    EXPECT_EQ(Bytes(out, out + outLength), data);

    const Bytes trailing = hex("300c830101820100810101800100" "0500");
    Bytes fixed = trailing;
    // As written, the length 0c covers only the four elements and leaves 05 00 outside. Setting it
    // to 16 - 2 = 14 pulls that NULL into the SEQUENCE, so the refusal is about an extra element
    // within the tuple.
    fixed[1] = static_cast<std::uint8_t>(fixed.size() - 2);
    EXPECT_EQ(zorm_passcode_derivation_decode(&out, &outLength, &f1, &f2, &f3, fixed.data(), fixed.size()), -19);
    // Only tags 83 and 82 are present. Without 81 and 80 the tuple is incomplete and refused.
    const Bytes missing = hex("3006830101820100");
    EXPECT_EQ(zorm_passcode_derivation_decode(&out, &outLength, &f1, &f2, &f3, missing.data(), missing.size()), -19);
}

TEST(RecordsTest, StashStatisticsReadInTheirOwnOrder) {
    // The elements run from tag 85 down to 80, and each value equals its tag number, so a value
    // stored in the wrong member is noticed.
    const Bytes der = hex("3012850105840104830103820102810101800100");
    zorm_stash_stats stats;
    ASSERT_EQ(zorm_stash_stats_decode(der.data(), der.size(), &stats), 0);
    EXPECT_EQ(stats.tag0, 0u);
    EXPECT_EQ(stats.tag1, 1u);
    EXPECT_EQ(stats.tag3, 3u);
    EXPECT_EQ(stats.tag5, 5u);
    EXPECT_EQ(stats.tag2, 2u);
    EXPECT_EQ(stats.tag4, 4u);
    // The same six elements in ascending order. Every one is valid by itself, so the -19 comes
    // from the order alone.
    const Bytes ascending = hex("3012800100810101820102830103840104850105");
    EXPECT_EQ(zorm_stash_stats_decode(ascending.data(), ascending.size(), &stats), -19);
}

}  // namespace
}  // namespace keystore_test
