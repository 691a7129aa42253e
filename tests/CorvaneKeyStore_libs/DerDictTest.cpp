// Parameter dictionaries: the builder, the sorted serialisation, the walk,
// look-ups, the multi-key query, merging and hexadecimal text.

#include "CorvaneKeyStore_libs/DerDict.h"
#include "CorvaneKeyStore_libs/DerDictWalk.h"
#include "CorvaneKeyStore_libs/DerHex.h"
#include "CorvaneKeyStore_libs/DerItems.h"
#include "CorvaneKeyStore_libs/DerKeys.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace keystore_test {
namespace {

// A builder that frees itself.
struct Dict {
    // Needed because declaring the copy constructor, even as deleted, suppresses the implicit
    // default one.
    Dict() = default;
    // Copying is forbidden because two destructors would then free the same builder.
    Dict(const Dict&) = delete;
    Dict& operator=(const Dict&) = delete;
    ~Dict() { der_dict_free(&d); }
    // Copies the encoded bytes and frees the allocated buffer, so callers have nothing to release.
    // A failed encoding, such as that of an empty builder, comes back as an empty vector.
    Bytes encode() const {
        std::uint8_t* der = nullptr;
        std::size_t length = 0;
        if (der_dict_encode(&d, &der, &length) != 0) return {};
        Bytes out(der, der + length);
        std::free(der);
        return out;
    }
    // Zero-initialised, which is already a valid empty builder; no separate set-up call is needed.
    der_dict d = {};
};

// Collects the key texts in the order the walk meets them, duplicates included.
std::vector<std::string> keysOf(const Bytes& der) {
    std::vector<std::string> keys;
    // Captures nothing, so that it converts to a plain function pointer; the vector arrives
    // through the context argument instead.
    auto cb = [](const std::uint8_t* key, std::size_t, const std::uint8_t*, std::size_t, void* context) {
        // The key pointer is at the encoded element: tag, one length byte, then the text. For 0c
        // 02 70 64 that skips two bytes and takes two, giving "pd".
        static_cast<std::vector<std::string>*>(context)->emplace_back(reinterpret_cast<const char*>(key + 2), key[1]);
        return true;
    };
    // Must be EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(der_dict_foreach(der.data(), der.size(), cb, &keys));
    return keys;
}

TEST(DerKeysTest, TableHoldsEncodedSlots) {
    EXPECT_EQ(DER_KEY_COUNT, 224);
    EXPECT_EQ(toHex(DER_KEY(p), 3), "0c0170");
    EXPECT_EQ(toHex(DER_KEY(meb10minf), 11), "0c096d656231306d696e66");
    // Two names for identical slot contents.
    EXPECT_EQ(std::memcmp(DER_KEY(oe), DER_KEY(oe_2), DER_KEY_SLOT_SIZE), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(DER_KEY_AT(DER_KEY_COUNT - 1)) + 2), "ephdm");
    for (int i = 0; i < DER_KEY_COUNT; ++i) {
        const std::uint8_t* slot = DER_KEY_AT(i);
        EXPECT_EQ(slot[0], 0x0c);
        // The measured text must match the length byte, which also proves that a zero byte follows
        // the text inside the slot.
        EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(slot + 2)), slot[1]) << i;
    }
    std::uint8_t slot[DER_KEY_SLOT_SIZE];
    // Sixteen characters are the most a slot takes; seventeen and none are both refused.
    EXPECT_TRUE(der_key_from_text("abcdefghijklmnop", slot));
    EXPECT_FALSE(der_key_from_text("abcdefghijklmnopq", slot));
    EXPECT_FALSE(der_key_from_text("", slot));
}

TEST(DerDictTest, EmptyBuilderDoesNotSerialiseAndOneEntryIsASetOfOneSequence) {
    Dict dict;
    std::uint8_t* der = nullptr;
    std::size_t length = 0;
    EXPECT_EQ(der_dict_encode(&dict.d, &der, &length), ZORM_STATUS_INVALID);
    EXPECT_TRUE(der_dict_is_empty(&dict.d));
    ASSERT_EQ(der_dict_add_data(&dict.d, DER_KEY(p), "ab", 2), 0);
    // Reading from the inside: key 3 bytes plus value 4 make a SEQUENCE of 7, and with its 2-byte
    // header a SET of 9.
    EXPECT_EQ(toHex(dict.encode()), "3109" "3007" "0c0170" "04026162");
    // A null pointer is refused even with length 0, while an empty string through a valid pointer
    // is an ordinary value.
    EXPECT_EQ(der_dict_add_data(&dict.d, DER_KEY(p), nullptr, 0), ZORM_STATUS_INVALID);
    EXPECT_EQ(der_dict_add_data(&dict.d, DER_KEY(p), "", 0), 0);
}

TEST(DerDictTest, ValuesAreEncodedInTheirShortestForm) {
    // Values are two's complement, so a leading byte is added only when the sign bit would
    // mislead: 128 needs 00 80 because 80 alone means -128, and -129 needs ff 7f.
    const std::vector<std::pair<std::int64_t, std::string>> ints = {
        {0, "020100"},       {-1, "0201ff"},       {127, "02017f"},           {128, "02020080"},
        {-128, "020180"},    {-129, "0202ff7f"},   {255, "020200ff"},         {65536, "0203010000"},
        {INT64_MAX, "02087fffffffffffffff"},       {INT64_MIN, "02088000000000000000"},
    };
    for (const auto& [value, encoding] : ints) {
        Dict dict;
        ASSERT_EQ(der_dict_add_int(&dict.d, DER_KEY(iter), value), 0);
        // Skips 20 hex digits, or 10 bytes: two for the SET header, two for the SEQUENCE header
        // and six for the key "iter".
        EXPECT_EQ(toHex(dict.encode()).substr(20), encoding) << value;
        std::int64_t back = 0;
        EXPECT_TRUE(der_dict_get_int(&dict.d, DER_KEY(iter), &back));
        EXPECT_EQ(back, value);
    }
    Dict other;
    ASSERT_EQ(der_dict_add_bool(&other.d, DER_KEY(f), true), 0);
    ASSERT_EQ(der_dict_add_bool(&other.d, DER_KEY(d), false), 0);
    ASSERT_EQ(der_dict_add_string(&other.d, DER_KEY(tag), "hi"), 0);
    // The member d comes first although f was added before it. True is written as ff, and the
    // members add up to 8 + 8 + 11 = 27, or 1b.
    EXPECT_EQ(toHex(other.encode()), "311b" "3006" "0c0164" "010100" "3006" "0c0166" "0101ff" "3009" "0c03746167"
                                     "0c026869");
    bool flag = false;
    EXPECT_TRUE(der_dict_get_bool(&other.d, DER_KEY(f), &flag));
    EXPECT_TRUE(flag);
}

TEST(DerDictTest, MembersAreSortedWhateverTheInsertionOrder) {
    const std::vector<const std::uint8_t*> keys = {DER_KEY(salt), DER_KEY(p), DER_KEY(pd), DER_KEY(ad),
                                                  DER_KEY(pdps), DER_KEY(pdp)};
    Dict forward;
    Dict backward;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(der_dict_add_int(&forward.d, keys[i], static_cast<std::int64_t>(i)), 0);
        const std::size_t j = keys.size() - 1 - i;
        // The value is the key's position in the list, not the order of insertion, so both
        // builders hold the same pairs. In the first round, for example, pdp goes in with 5.
        ASSERT_EQ(der_dict_add_int(&backward.d, keys[j], static_cast<std::int64_t>(j)), 0);
    }
    const Bytes a = forward.encode();
    EXPECT_EQ(a, backward.encode());
    // Sorting goes by the key text, with a prefix ahead of longer keys. Comparing the encoded keys
    // would put p before ad, since its length byte is smaller.
    EXPECT_EQ(keysOf(a), (std::vector<std::string>{"ad", "p", "pd", "pdp", "pdps", "salt"}));
}

TEST(DerDictTest, AddingAKeyTwiceKeepsBothWhileMergeReplaces) {
    Dict dict;
    ASSERT_EQ(der_dict_add_int(&dict.d, DER_KEY(p), 1), 0);
    ASSERT_EQ(der_dict_add_int(&dict.d, DER_KEY(p), 2), 0);
    // Adding does not look for an existing key, so callers who want to replace a value must remove
    // it first or merge.
    EXPECT_EQ(keysOf(dict.encode()).size(), 2u);

    Dict base;
    ASSERT_EQ(der_dict_add_int(&base.d, DER_KEY(p), 1), 0);
    ASSERT_EQ(der_dict_add_int(&base.d, DER_KEY(o), 5), 0);
    Dict incoming;
    ASSERT_EQ(der_dict_add_int(&incoming.d, DER_KEY(p), 2), 0);
    ASSERT_EQ(der_dict_add_data(&incoming.d, DER_KEY(salt), "s", 1), 0);
    const Bytes in = incoming.encode();
    ASSERT_EQ(der_dict_merge(&base.d, in.data(), in.size()), 0);
    // Three keys and not four: p was replaced, o was kept and salt was added.
    EXPECT_EQ(keysOf(base.encode()), (std::vector<std::string>{"o", "p", "salt"}));
    std::int64_t p = 0;
    ASSERT_TRUE(der_dict_get_int(&base.d, DER_KEY(p), &p));
    EXPECT_EQ(p, 2);
    EXPECT_EQ(der_dict_merge(nullptr, in.data(), in.size()), ZORM_STATUS_MISSING_ARGUMENT);
}

TEST(DerDictTest, MergeRefusesKeysLongerThanASlot) {
    // SET { SEQUENCE { UTF8String of 17 bytes, INTEGER 1 } }
    Bytes der = hex("3118" "3016" "0c11") + text("abcdefghijklmnopq") + hex("020101");
    Dict dict;
    ::testing::internal::CaptureStdout();
    // A 17-byte key would overflow a 16-character slot, so the merge stops with an error instead
    // of cutting the key short.
    EXPECT_EQ(der_dict_merge(&dict.d, der.data(), der.size()), ZORM_STATUS_INVALID);
    // The failure message goes to standard output and is compared in full, so a change to its
    // function name or number breaks this test.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "zorm:pid:-1,:_merge_dict_cb:640: fail\n");
    // The refused member must not be left behind in the target.
    EXPECT_TRUE(der_dict_is_empty(&dict.d));
}

TEST(DerDictTest, RawAndNestedValues) {
    Dict nested;
    ASSERT_EQ(der_dict_add_int(&nested.d, DER_KEY(kt), 7), 0);
    Dict dict;
    ASSERT_EQ(der_dict_add_dict(&dict.d, DER_KEY(o), &nested.d), 0);
    Dict empty;
    // An empty builder cannot be encoded, so it cannot be nested either.
    EXPECT_EQ(der_dict_add_dict(&dict.d, DER_KEY(ad), &empty.d), ZORM_STATUS_INVALID);
    Bytes element = hex("0402abcd" "ffff");
    // Takes a begin and an end pointer and keeps only the first complete element: 04 02 ab cd is
    // stored and the trailing ff ff is dropped.
    ASSERT_EQ(der_dict_add_raw(&dict.d, DER_KEY(pd), element.data(), element.data() + element.size()), 0);
    // Three bytes cut the element short, as its header promises two content bytes and only one is
    // there.
    EXPECT_EQ(der_dict_add_raw(&dict.d, DER_KEY(pd), element.data(), element.data() + 3), ZORM_STATUS_INVALID);

    const std::uint8_t* value = nullptr;
    std::size_t length = 0;
    // The flag chooses between the whole element with its header and the contents alone, as the
    // next look-up shows.
    ASSERT_TRUE(der_dict_get(&dict.d, DER_KEY(pd), true, &value, &length));
    EXPECT_EQ(toHex(value, length), "0402abcd");
    ASSERT_TRUE(der_dict_get(&dict.d, DER_KEY(pd), false, &value, &length));
    EXPECT_EQ(toHex(value, length), "abcd");
    ASSERT_TRUE(der_dict_get(&dict.d, DER_KEY(o), false, &value, &length));
    std::int64_t kt = 0;
    // The look-up expects the SET header, which the contents-only result leaves out. Stepping back
    // two bytes recovers it, and that works only because the nested SET is short enough for a
    // one-byte length.
    EXPECT_TRUE(der_dict_lookup_int(DER_KEY(kt), value - 2, length + 2, &kt));
    EXPECT_EQ(kt, 7);
}

TEST(DerDictTest, NamedAccessAndRemoval) {
    Dict dict;
    EXPECT_EQ(der_dict_add_data_named(&dict.d, "uuid", "0123456789abcdef", 16), 0);
    // A name that is too long gives the missing-argument code when adding but the invalid code
    // when reading, further down.
    EXPECT_EQ(der_dict_add_data_named(&dict.d, "abcdefghijklmnopq", "x", 1), ZORM_STATUS_MISSING_ARGUMENT);
    EXPECT_EQ(der_dict_add_data_named(&dict.d, "x", nullptr, 1), ZORM_STATUS_MISSING_ARGUMENT);

    std::uint8_t out[16] = {};
    EXPECT_EQ(der_dict_get_named(&dict.d, "uuid", out, 16), 0);
    EXPECT_EQ(std::memcmp(out, "0123456789abcdef", 16), 0);
    // The size must match exactly; a buffer one byte short gets an error, not a truncated value.
    EXPECT_EQ(der_dict_get_named(&dict.d, "uuid", out, 15), ZORM_STATUS_LAYOUT);
    // An absent name has its own code, different from a wrong size or a bad name.
    EXPECT_EQ(der_dict_get_named(&dict.d, "guid", out, 16), ZORM_STATUS_MALFORMED);
    EXPECT_EQ(der_dict_get_named(&dict.d, "abcdefghijklmnopq", out, 16), ZORM_STATUS_INVALID);
    EXPECT_EQ(der_dict_get_named(&dict.d, "uuid", nullptr, 16), ZORM_STATUS_INVALID);

    EXPECT_NE(der_dict_find(&dict.d, DER_KEY(uuid)), nullptr);
    // Removing a key that is not there counts as success.
    EXPECT_EQ(der_dict_remove(&dict.d, DER_KEY(guid)), 0);
    EXPECT_EQ(der_dict_remove(&dict.d, DER_KEY(uuid)), 0);
    EXPECT_TRUE(der_dict_is_empty(&dict.d));
    EXPECT_EQ(der_dict_remove(nullptr, DER_KEY(uuid)), ZORM_STATUS_INVALID);
    EXPECT_EQ(der_dict_free(nullptr), ZORM_STATUS_INVALID);
}

TEST(DerDictTest, TheWalkRefusesMalformedDictionaries) {
    // The second case writes length 1 as 81 01, which BER allows and DER does not. Callbacks read
    // the byte after the tag as the length, so accepting this form would make them see 129.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not a SET", "3005" "3003" "0c0170"},
        {"key with a long-form length", "3109" "3007" "0c810170" "020101"},
        {"member without a value", "3105" "3003" "0c0170"},
        {"member with two values", "310b" "3009" "0c0170" "020101" "020102"},
        {"member that is not a SEQUENCE", "3105" "0403616263"},
        {"key that is not a UTF8String", "3108" "3006" "040170" "020101"},
        {"garbage after the last member", "310a" "3006" "0c0170" "020101" "00"},
        {"bytes after the SET", "3108" "3006" "0c0170" "020101" "00"},
        {"SET longer than the input", "3110" "3006" "0c0170" "020101"},
    };
    for (const auto& [name, bytes] : cases) {
        Bytes der = hex(bytes);
        // Without a callback the walk only checks the structure.
        EXPECT_FALSE(der_dict_foreach(der.data(), der.size(), nullptr, nullptr)) << name;
    }
    Bytes emptySet = hex("3100");
    // An empty SET is valid to read, although the builder refuses to produce one.
    EXPECT_TRUE(der_dict_foreach(emptySet.data(), emptySet.size(), nullptr, nullptr));
}

TEST(DerDictTest, LookupsOnAnEncodedDictionary) {
    Dict dict;
    ASSERT_EQ(der_dict_add_int(&dict.d, DER_KEY(iter), 1000), 0);
    ASSERT_EQ(der_dict_add_data(&dict.d, DER_KEY(salt), "NaCl", 4), 0);
    const Bytes der = dict.encode();

    std::int64_t iter = 0;
    EXPECT_TRUE(der_dict_lookup_int(DER_KEY(iter), der.data(), der.size(), &iter));
    EXPECT_EQ(iter, 1000);
    const std::uint8_t* salt = nullptr;
    std::uint32_t saltLength = 0;
    ASSERT_TRUE(der_dict_lookup_data(DER_KEY(salt), der.data(), der.size(), &salt, &saltLength));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(salt), saltLength), "NaCl");
    // The key exists but holds an integer, so asking for data fails just as an absent key does.
    EXPECT_FALSE(der_dict_lookup_data(DER_KEY(iter), der.data(), der.size(), &salt, &saltLength));
    EXPECT_FALSE(der_dict_lookup_int(DER_KEY(p), der.data(), der.size(), &iter));
}

TEST(DerDictTest, QueryStopsOnceEveryKeyIsFoundAndFlagsDuplicates) {
    Dict dict;
    ASSERT_EQ(der_dict_add_int(&dict.d, DER_KEY(ad), 1), 0);
    ASSERT_EQ(der_dict_add_data(&dict.d, DER_KEY(p), "pw", 2), 0);
    ASSERT_EQ(der_dict_add_int(&dict.d, DER_KEY(salt), 3), 0);
    const Bytes der = dict.encode();

    // Entries are matched by key and not by position: p is listed first here, although ad comes
    // first in the dictionary.
    der_dict_query_entry entries[2] = {{DER_KEY(p), {}, {}}, {DER_KEY(ad), {}, {}}};
    der_dict_query query = {2, 0, 0, entries};
    // "salt" comes after both keys were found: the walk stops there and says so.
    EXPECT_FALSE(der_dict_foreach(der.data(), der.size(), der_dict_query_callback, &query));
    EXPECT_EQ(query.found, 2u);
    EXPECT_EQ(query.duplicate, 0);
    EXPECT_EQ(der_read_integer(entries[1].value.begin, entries[1].value.end), 1);
    zorm_data pw = {};
    ASSERT_TRUE(der_decode_data(&entries[0].cursor, true, &pw));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pw.data), pw.length), "pw");

    der_dict_query_entry missing[1] = {{DER_KEY(guid), {}, {}}};
    der_dict_query none = {1, 0, 0, missing};
    // True means the walk reached the end with the key still missing; the entry's value pointer
    // then stays null.
    EXPECT_TRUE(der_dict_foreach(der.data(), der.size(), der_dict_query_callback, &none));
    EXPECT_EQ(missing[0].value.begin, nullptr);

    Dict twice;
    ASSERT_EQ(der_dict_add_int(&twice.d, DER_KEY(p), 1), 0);
    ASSERT_EQ(der_dict_add_int(&twice.d, DER_KEY(p), 2), 0);
    ASSERT_EQ(der_dict_add_int(&twice.d, DER_KEY(salt), 2), 0);
    const Bytes dup = twice.encode();
    der_dict_query_entry pair[2] = {{DER_KEY(p), {}, {}}, {DER_KEY(salt), {}, {}}};
    der_dict_query dupQuery = {2, 0, 0, pair};
    // False alone does not tell a repeated key from an early stop after success. Only the
    // duplicate flag does.
    EXPECT_FALSE(der_dict_foreach(dup.data(), dup.size(), der_dict_query_callback, &dupQuery));
    EXPECT_EQ(dupQuery.duplicate, 1);
}

TEST(DerHexTest, DecodesPairsAndRefusesWhatIsNotHex) {
    // Both letter cases are accepted and an empty string decodes to nothing with success. An odd
    // number of digits, a bad character in either half of a pair, or a space is refused.
    const std::vector<std::tuple<std::string, int, std::string>> cases = {
        {"0a", 0, "0a"}, {"AbCd09", 0, "abcd09"}, {"", 0, ""}, {"0", -1, ""},
        {"zz", -1, ""},  {"0g", -1, ""},          {"g0", -1, ""}, {"12 4", -1, ""},
    };
    for (const auto& [input, status, output] : cases) {
        std::uint8_t* bytes = nullptr;
        std::size_t length = 0;
        EXPECT_EQ(der_hex_decode(input.data(), input.size(), &bytes, &length), status) << input;
        if (status == 0) {
            EXPECT_EQ(toHex(bytes, length), output) << input;
            std::free(bytes);
        } else {
            // On failure the output stays null, so the caller has nothing to free.
            EXPECT_EQ(bytes, nullptr) << input;
        }
    }
    std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    EXPECT_EQ(der_hex_decode(nullptr, 2, &bytes, &length), -1);
}

}  // namespace
}  // namespace keystore_test
