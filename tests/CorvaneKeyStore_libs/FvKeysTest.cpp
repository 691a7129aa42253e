// The disk-encryption key commands: the DER requests they send, where the
// request travels, and what they read from the reply.

#include "CommandShape.h"
#include "CorvaneKeyStore_libs/ZormFvKeys.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "platform/services/keystore/KeyStoreDer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace keystore_test {
namespace {

using platform::keystore::KeyStoreDer;

// An empty argument gives 0400. The requests use that for an absent value, so the elements after
// it keep their position.
Bytes os(const Bytes& b) {
    return KeyStoreDer::octetString(b);
}
Bytes seq(const Bytes& b) {
    return KeyStoreDer::sequence(b);
}
// The three words are copied in the host's own byte order, as they lie in memory. On a
// little-endian machine the middle word 2 becomes 02 followed by seven zero bytes.
Bytes context(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    Bytes out(24);
    std::memcpy(out.data(), &a, 8);
    std::memcpy(out.data() + 8, &b, 8);
    std::memcpy(out.data() + 16, &c, 8);
    return out;
}

// The commands receive only a pointer to this key and no length, so they read a fixed 16 bytes. A
// shorter key here would be read past its end.
const Bytes kKey = hex("00112233445566778899aabbccddeeff");

class FvKeysTest : public KeyStoreFixture {
protected:
    void SetUp() override {
        KeyStoreFixture::SetUp();
        writeState();
    }
};

TEST_F(FvKeysTest, RequestsCarryTheirElementsInWireOrder) {
    // The arguments are static so that the lambdas in the table can use them without capturing,
    // and so that the item records keep pointing at live bytes.
    static Bytes aBytes = text("A");
    static Bytes bBytes = text("BB");
    static Bytes cBytes = text("C");
    static zorm_data a = {aBytes.data(), aBytes.size()};
    static zorm_data b = {bBytes.data(), bBytes.size()};
    static zorm_data c = {cBytes.data(), cBytes.size()};
    static Bytes outBytes(64);
    static zorm_data out;
    static const zorm_fv_context ctx = {{1, 2, 3}};
    const Bytes empty = os({});
    // One reply serves all rows: a key, a wrapped blob and a four-byte word. Commands that return
    // fewer outputs must accept the elements they do not use.
    const Bytes reply = seq(os(text("k")) + os(text("w")) + os(hex("01000000")));
    struct Row {
        std::string name;
        std::function<std::uint32_t()> call;
        std::uint32_t selector;
        // A kAnyAddress entry stands for two scalars, the address and the size of the request. The
        // 0 written after it in the rows only fills the place and is not compared.
        std::vector<std::uint64_t> scalars;  // kAnyAddress for the request's address
        bool asStructure;
        Bytes request;
    };
    // Null arguments appear as empty octet strings and are not left out, as in the first row,
    // where three of them stand before the key. Extra scalars may come before the address, such as
    // the 9 of the new kek, or after the size, such as the 5 of the unwrap. The import row sends
    // its request as the structure input and has only the scalar 3.
    const std::vector<Row> rows = {
        {"new vek without a and b", [] { return zorm_fv_new_vek(nullptr, nullptr, nullptr, kKey.data(), &out, nullptr); },
         74, {kAnyAddress, 0}, false, seq(empty + empty + empty + os(kKey))},
        {"new vek default context", [] { return zorm_fv_new_vek_default(&a, &b, kKey.data(), &out); }, 74,
         {kAnyAddress, 0}, false, seq(os(context(0, 2, 0)) + os(text("A")) + os(text("BB")) + os(kKey))},
        {"new kek", [] { return zorm_fv_new_kek(&ctx, 9, &a, kKey.data(), &out); }, 76, {9, kAnyAddress, 0}, false,
         seq(os(context(1, 2, 3)) + os(text("A")) + os(kKey))},
        {"new sibling vek", [] { return zorm_fv_new_sibling_vek(nullptr, &a, kKey.data(), &out, nullptr); }, 99,
         {kAnyAddress, 0}, false, seq(empty + os(text("A")) + os(kKey))},
        {"rewrap kek", [] { return zorm_fv_rewrap_kek_default(&a, &b, kKey.data(), &c, &out); }, 77,
         {kAnyAddress, 0}, false, seq(empty + os(text("A")) + os(text("BB")) + os(kKey) + os(text("C")))},
        {"unwrap vek", [] { return zorm_fv_unwrap_vek_of_kind(&a, nullptr, &b, &c, 5); }, 75, {kAnyAddress, 0, 5},
         false, seq(empty + os(text("A")) + empty + os(text("BB")) + os(text("C")))},
        {"import", [] { return zorm_fv_import(nullptr, 3, &a, kKey.data(), &out); }, 79, {3}, true,
         seq(empty + os(text("A")) + os(kKey))},
    };
    for (const auto& row : rows) {
        service->script().clear();
        // Clearing drops the requests recorded for earlier rows. Several rows share selector 74,
        // and at(0) below would otherwise return an old one.
        service->script().queueReply(row.selector, {0, reply, {}});
        outBytes.assign(64, 0);
        // The length is the buffer's capacity before the call and the key's length after it.
        // Without this line the second row would offer only the one byte that the first reply
        // left.
        out = {outBytes.data(), outBytes.size()};
        EXPECT_EQ(row.call(), 0u) << row.name;
        const auto r = service->script().requests(row.selector).at(0);
        ASSERT_EQ(r.scalars.size(), row.scalars.size()) << row.name;
        for (std::size_t i = 0; i < row.scalars.size(); ++i) {
            if (row.scalars[i] == kAnyAddress) {
                // The address differs from run to run, so it only has to be nonzero. The scalar
                // after it must equal the size of the encoded request, and the extra increment
                // steps over that one.
                EXPECT_NE(r.scalars[i], 0u) << row.name;
                EXPECT_EQ(r.scalars[i + 1], row.request.size()) << row.name;
                ++i;
            } else {
                EXPECT_EQ(r.scalars[i], row.scalars[i]) << row.name << " scalar " << i;
            }
        }
        EXPECT_EQ(toHex(row.asStructure ? r.structure : r.addressed), toHex(row.request)) << row.name;
    }
}

TEST_F(FvKeysTest, VekFlagsChooseTheContextOption) {
    const Bytes reply = seq(os(text("k")));
    // Flag bits 2 and 4 each turn the context option from 2 into 0x82, and both together, 6, give
    // the same 0x82. Bits 1 and 8 have no effect on it.
    const std::pair<std::uint32_t, std::uint64_t> cases[] = {{0, 2}, {1, 2}, {8, 2}, {2, 0x82}, {4, 0x82}, {6, 0x82}};
    for (const auto& [flags, option] : cases) {
        service->script().clear();
        service->script().queueReply(74, {0, reply, {}});
        Bytes buffer(8);
        zorm_data out = {buffer.data(), buffer.size()};
        EXPECT_EQ(zorm_fv_new_vek_with_flags(flags, kKey.data(), &out), 0u);
        const Bytes empty = os({});
        EXPECT_EQ(toHex(service->script().requests(74).at(0).addressed),
                  toHex(seq(os(context(0, option, 0)) + empty + empty + os(kKey))))
            << flags;
    }
}

TEST_F(FvKeysTest, RepliesAndTheirOutputs) {
    // The word bytes 2a 00 are least significant first and shorter than four, so they read as
    // 0x2a, which is 42.
    const Bytes good = seq(os(text("vek!")) + os(text("wrapped")) + os(hex("2a00")));
    struct Case {
        const char* name;
        std::uint32_t kernel;
        Bytes reply;
        std::uint32_t expected;
    };
    // A zero status is not enough for success: the reply must also decode and fit. The nine-byte
    // key is one too long for the eight-byte buffer, and five bytes are too many for a 32-bit
    // word. A refusal by the kernel is passed on unchanged, and the good reply that comes with it
    // is ignored.
    const Case cases[] = {
        {"key and data word", 0, good, 0},
        {"empty reply is an error", 0, {}, ZORM_ERROR_IO},
        {"not a sequence", 0, os(text("x")), ZORM_ERROR_IO},
        {"key larger than out", 0, seq(os(Bytes(9, 1))), ZORM_ERROR_IO},
        {"data word too wide", 0, seq(os(text("vek!")) + os(text("w")) + os(hex("0102030405"))), ZORM_ERROR_IO},
        {"kernel refusal", 0xe00002d5, good, 0xe00002d5},
    };
    for (const auto& c : cases) {
        service->script().clear();
        service->script().queueReply(74, {c.kernel, c.reply, {}});
        Bytes buffer(8, 0xee);
        zorm_data out = {buffer.data(), buffer.size()};
        Bytes wordBuffer(16, 0xee);
        zorm_data_word word = {wordBuffer.data(), wordBuffer.size(), 7, 0x5a5a};
        EXPECT_EQ(zorm_fv_new_vek(nullptr, nullptr, nullptr, kKey.data(), &out, &word), c.expected) << c.name;
        if (c.expected == 0) {
            EXPECT_EQ(out.length, 4u);
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), text("vek!"));
            EXPECT_EQ(word.length, 7u);
            EXPECT_EQ(word.word, 42u);
            EXPECT_EQ(word.reserved, 0x5a5au);
        } else {
            // On failure the length and the word keep what the caller put there. This holds even
            // for the reply whose key decodes and whose word does not, so the outputs may be
            // updated only after the whole reply has parsed.
            EXPECT_EQ(out.length, 8u) << c.name;
            EXPECT_EQ(word.word, 7u) << c.name;
        }
    }
    // Unwrapping without a data word accepts any SEQUENCE.
    service->script().queueReply(75, {0, seq({}), {}});
    static Bytes d2Bytes = text("d2");
    zorm_data d2 = {d2Bytes.data(), d2Bytes.size()};
    // The reply is an empty SEQUENCE. With no word to fill in, the command does not look for
    // elements inside it.
    EXPECT_EQ(zorm_fv_unwrap_vek(nullptr, nullptr, &d2, nullptr), 0u);
}

TEST_F(FvKeysTest, RequiredArgumentsAreCheckedBeforeAnythingIsSent) {
    Bytes buffer(8);
    zorm_data out = {buffer.data(), buffer.size()};
    // The output is valid and only the key is missing, so the refusal must come from the key. The
    // next call turns this around, with a key but no output.
    EXPECT_EQ(zorm_fv_new_vek(nullptr, nullptr, nullptr, nullptr, &out, nullptr), ZORM_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(zorm_fv_new_kek(nullptr, 1, nullptr, kKey.data(), nullptr), ZORM_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(zorm_fv_rewrap_kek(nullptr, nullptr, nullptr, kKey.data(), nullptr, &out), ZORM_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(zorm_fv_unwrap_vek_with_acm(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
              ZORM_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(zorm_fv_get_size(nullptr, 1, nullptr), ZORM_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(zorm_fv_get_blob_flag(nullptr, nullptr), ZORM_ERROR_BAD_ARGUMENT);
    // One check at the end covers all the calls above: if a bad argument were noticed only after
    // sending, a request would have been recorded here.
    EXPECT_TRUE(commandRequests().empty());
}

// Builds the reply of the blob state command by hand: a SET whose members are SEQUENCEs of a UTF-8
// key and a value.
Bytes blobState(std::int64_t kind, std::int64_t flags) {
    auto entry = [](const char* key, const Bytes& value) { return seq(hex("0c") + Bytes{static_cast<std::uint8_t>(std::strlen(key))} + text(key) + value); };
    auto integer = [](std::int64_t v) {
        Bytes body;
        // The bytes are put in front one at a time, which makes the number big-endian and as short
        // as possible. The loop runs at least once, so 0 still gets the one byte it needs.
        do {
            body.insert(body.begin(), static_cast<std::uint8_t>(v & 0xff));
            v >>= 8;
        } while (v != 0 && v != -1);
        // A set top bit would make the value negative. 128 would be the byte 80 alone, so a zero
        // goes in front and it becomes 00 80.
        if (body[0] & 0x80) body.insert(body.begin(), 0);
        return hex("02") + Bytes{static_cast<std::uint8_t>(body.size())} + body;
    };
    // Members in key order: "cap", "f", "id", "kid", "kt", "sr".
    const Bytes members = entry("cap", integer(77)) + entry("f", integer(flags)) + entry("id", os(Bytes(16, 2))) +
                          entry("kid", os(Bytes(16, 1))) + entry("kt", integer(kind)) + entry("sr", os(Bytes(3, 9)));
    // The length is written as one byte, which is valid only below 128. With the flags 0x0c000400
    // the members take 90 bytes, so a larger member added here may need the long form.
    return hex("31") + Bytes{static_cast<std::uint8_t>(members.size())} + members;
}

TEST_F(FvKeysTest, BlobStateIsDecodedAndAnUndecodableReplyIsNoSuccess) {
    static Bytes blobBytes = text("blob");
    zorm_data blob = {blobBytes.data(), blobBytes.size()};
    service->script().queueReply(85, {0, blobState(1, 0x0c000400), {}});
    zorm_blob_state state = {};
    EXPECT_EQ(zorm_fv_get_blob_state(nullptr, &blob, &state), 0u);
    EXPECT_EQ(state.kt, 1u);
    EXPECT_EQ(state.cap, 77u);
    EXPECT_EQ(state.kid[0], 1u);
    // This command sends its request as the structure input, and the missing context is again an
    // empty octet string in front of the blob.
    EXPECT_EQ(toHex(service->script().requests(85).at(0).structure), toHex(seq(os({}) + os(text("blob")))));

    // An empty SET is well-formed DER but has none of the members. The kernel status is 0, yet the
    // command must report a failure and leave the caller's state as it was, shown by the 99.
    service->script().queueReply(85, {0, hex("3100"), {}});
    state.kt = 99;
    EXPECT_EQ(zorm_fv_get_blob_state(nullptr, &blob, &state), zorm_status_to_result(-1));
    EXPECT_EQ(state.kt, 99u);

    std::uint8_t flag = 0xff;
    // The flags 0x08000000 give a flag of 1. The starting value 0xff makes sure that the result
    // was written and not left over.
    service->script().queueReply(85, {0, blobState(1, 0x08000000), {}});
    EXPECT_EQ(zorm_fv_get_blob_flag(&blob, &flag), 0u);
    EXPECT_EQ(flag, 1u);
    // The flags are the same as before and only the kind changes from 1 to 2, so the error comes
    // from the kind alone.
    service->script().queueReply(85, {0, blobState(2, 0x08000000), {}});
    EXPECT_EQ(zorm_fv_get_blob_flag(&blob, &flag), ZORM_ERROR_UNEXPECTED_KIND);

    service->script().clear();
    service->script().queueReply(85, {0, blobState(1, 0), {}});
    // The placeholder request changes the caller's context on the way: the middle word 0x2 is sent
    // as 0x12, while the other two stay as they are. One zero byte takes the place of the blob.
    const zorm_fv_context ctx = {{1, 0x2, 3}};
    EXPECT_EQ(zorm_fv_get_placeholder_blob_state(&ctx, &state), 0u);
    EXPECT_EQ(toHex(service->script().requests(85).at(0).structure),
              toHex(seq(os(context(1, 0x12, 3)) + os(Bytes{0}))));
}

TEST_F(FvKeysTest, SizeSendsTheContextAloneAndStoresTheScalarOnSuccess) {
    std::uint64_t size = 5;
    // 2^40 does not fit 32 bits, so a size that was cut down to 32 bits on its way would come back
    // as 0.
    service->script().queueReply(78, {0, {}, {1ull << 40}});
    EXPECT_EQ(zorm_fv_get_size_kind2(&size), 0u);
    EXPECT_EQ(size, 1ull << 40);
    const auto r = service->script().requests(78).at(0);
    EXPECT_EQ(r.scalars, (std::vector<std::uint64_t>{2}));
    // 30 02 04 00 is a SEQUENCE with a single empty octet string, the absent context. The kind
    // travels as a scalar and not in the request.
    EXPECT_EQ(toHex(r.structure), "30020400");
    // The refused call also carries a scalar, 9. It must not be stored, so the size keeps the
    // value of the call before.
    service->script().queueReply(78, {0xe00002d5, {}, {9}});
    EXPECT_EQ(zorm_fv_get_size_kind1(&size), 0xe00002d5u);
    EXPECT_EQ(size, 1ull << 40);
}

}  // namespace
}  // namespace keystore_test
