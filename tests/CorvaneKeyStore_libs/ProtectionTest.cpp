// The protection method: the DER request, the reply handling and the thin
// commands over it, checked through the stand-in's captured requests.

#include "CorvaneKeyStore_libs/ZormProtection.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "KeyStoreFixture.h"
#include "platform/log/Log.h"
#include "platform/services/keystore/KeyStoreDer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace keystore_test {
namespace {

using platform::keystore::KeyStoreDer;

// Runs the protection commands against the fixture's store and checks both what was sent and what
// the caller got back. A test queues a reply, makes the call, then parses the captured request
// into its four byte strings: context, then three data items. Replies must be queued before the
// call that uses them, while captured requests pile up, so the tests look at the last one. The
// small helpers build expected bytes; this one copies a word in host order, which matches the wire
// on little-endian machines.
Bytes le64(std::uint64_t v) {
    Bytes out(8);
    std::memcpy(out.data(), &v, 8);
    return out;
}

// A context is three 64-bit words, so a present one is 24 bytes even when all are zero. That
// differs from a null context, which is sent as an empty string.
Bytes contextBytes(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    Bytes out = le64(a);
    for (auto w : {b, c}) {
        auto more = le64(w);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

// Makes a view, not a copy, so the buffer must outlive the call that receives it. Taking a
// non-const reference keeps temporaries out.
zorm_data item(Bytes& b) {
    return {b.data(), b.size()};
}

class ProtectionTest : public KeyStoreFixture {
protected:
    void SetUp() override {
        // The base setup runs first because writing the state needs the fixture in place. Without
        // a state file the store would be absent and the commands would have nothing to talk to.
        KeyStoreFixture::SetUp();
        writeState();
    }

    // The four byte strings of the last protection request.
    std::array<Bytes, 4> lastRequestItems() {
        // Returns four empty strings when there is no request or it does not parse, so the calling
        // test records a failure and goes on instead of reading past the list.
        auto requests = protectionRequests();
        EXPECT_FALSE(requests.empty());
        if (requests.empty()) return {};
        auto items = KeyStoreDer::parseProtectionRequest(requests.back().addressed);
        EXPECT_TRUE(items.has_value()) << toHex(requests.back().addressed);
        return items.value_or(std::array<Bytes, 4>{});
    }
};

// Nothing is queued here: the store answers command 17 itself from OwnerExists. With no arguments
// the request is 10 bytes, four empty strings of 2 bytes each behind a 2-byte header, and that is
// the length in the fourth scalar.
TEST_F(ProtectionTest, CheckOwnerSendsFourEmptyOctetStringsWithCommand17) {
    EXPECT_EQ(zorm_fv_check_owner(nullptr), ZORM_SUCCESS);
    auto requests = protectionRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(toHex(requests[0].addressed), "30080400040004000400");
    ASSERT_EQ(requests[0].scalars.size(), 4u);
    EXPECT_EQ(requests[0].scalars[0], 17u);
    EXPECT_EQ(requests[0].scalars[1], 0u);
    EXPECT_EQ(requests[0].scalars[3], 10u);
    EXPECT_TRUE(requests[0].structure.empty());

    writeState(platform::Value::dictionary({{"OwnerExists", false}}));
    EXPECT_EQ(zorm_fv_check_owner(nullptr), ZORM_ERROR_NOT_FOUND);
}

// Places a distinct value in each position so that swapped fields would show. The null third item
// must still appear as an empty string, and the 64-bit argument travels as a scalar, outside the
// DER.
TEST_F(ProtectionTest, RequestCarriesContextAndDataInWireOrder) {
    queueProtectionReply(0);
    zorm_fv_context context = {{1, 0x82, 3}};
    Bytes a = text("a");
    Bytes bc = text("bc");
    zorm_data d1 = item(a);
    zorm_data d2 = item(bc);
    EXPECT_EQ(zorm_fv_set_protection(&context, 99, 0x1122334455667788ull, &d1, &d2, nullptr, nullptr), 0u);
    auto items = lastRequestItems();
    EXPECT_EQ(items[0], contextBytes(1, 0x82, 3));
    EXPECT_EQ(items[1], a);
    EXPECT_EQ(items[2], bc);
    EXPECT_TRUE(items[3].empty());
    EXPECT_EQ(protectionRequests().back().scalars[1], 0x1122334455667788ull);
}

TEST_F(ProtectionTest, RepliesAndWhatTheyLeaveInOut) {
    struct Case {
        const char* name;
        std::uint32_t kernelResult;
        Bytes reply;
        std::uint32_t expected;
        Bytes expectedOut;  // empty: `out` must be untouched
    };
    // Its 8 bytes also set the output capacity, which is why "12345678" fits and "123456789" gives
    // ZORM_ERROR_IO.
    const Bytes untouched = text("ZZZZZZZZ");
    // A reply is a SEQUENCE whose first OCTET STRING is copied out, and what follows it is
    // ignored. The input 300a0401 claims 10 bytes with 2 present. A kernel error is returned
    // unchanged and its reply is not copied, even though it is well formed.
    const std::vector<Case> cases = {
        {"empty reply is success", 0, {}, ZORM_SUCCESS, {}},
        {"first OCTET STRING is copied", 0,
         KeyStoreDer::sequence([] {
             Bytes b = KeyStoreDer::octetString(text("hello"));
             Bytes more = KeyStoreDer::octetString(text("x"));
             b.insert(b.end(), more.begin(), more.end());
             return b;
         }()),
         ZORM_SUCCESS, text("hello")},
        {"a body that fills out exactly", 0, KeyStoreDer::sequence(KeyStoreDer::octetString(text("12345678"))),
         ZORM_SUCCESS, text("12345678")},
        {"a body one byte too long", 0, KeyStoreDer::sequence(KeyStoreDer::octetString(text("123456789"))),
         ZORM_ERROR_IO, {}},
        {"not a SEQUENCE", 0, KeyStoreDer::octetString(text("abc")), ZORM_ERROR_IO, {}},
        {"first element not an OCTET STRING", 0, hex("3003020101"), ZORM_ERROR_IO, {}},
        {"SEQUENCE longer than the reply", 0, hex("300a0401"), ZORM_ERROR_IO, {}},
        {"kernel refusal passes through", 0xe00002d5, KeyStoreDer::sequence(KeyStoreDer::octetString(text("x"))),
         0xe00002d5, {}},
        {"reply larger than the request buffer", 0, Bytes(5000, 0x30), ZORM_ERROR_REPLY_SIZE, {}},
    };
    for (const auto& c : cases) {
        queueProtectionReply(c.kernelResult, c.reply);
        Bytes buffer = untouched;
        zorm_data out = {buffer.data(), buffer.size()};
        EXPECT_EQ(zorm_fv_set_protection(nullptr, 3, 0, nullptr, nullptr, nullptr, &out), c.expected) << c.name;
        EXPECT_EQ(out.data, buffer.data()) << c.name;
        // On failure, and also for an empty reply that counts as success, the length stays at the
        // capacity of 8. Callers cannot tell from the result alone that nothing was written.
        if (c.expectedOut.empty()) {
            EXPECT_EQ(out.length, untouched.size()) << c.name;
            EXPECT_EQ(buffer, untouched) << c.name;
        } else {
            EXPECT_EQ(out.length, c.expectedOut.size()) << c.name;
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(out.length)), c.expectedOut) << c.name;
        }
    }
}

TEST_F(ProtectionTest, ReplyIsNotReadWhenNoOutputIsWanted) {
    // The same bytes gave ZORM_ERROR_IO above when an output was passed. Without one the reply is
    // not parsed, so its form does not matter.
    queueProtectionReply(0, hex("3003020101"));
    EXPECT_EQ(zorm_fv_set_protection(nullptr, 3, 0, nullptr, nullptr, nullptr, nullptr), ZORM_SUCCESS);
}

TEST_F(ProtectionTest, RequestThatDoesNotFitIsRefusedBeforeAnyCall) {
    // The 4096 bytes of data no longer fit once the DER headers are added. The refusal must come
    // while the request is being built, which is why no request is captured.
    Bytes big(4096, 1);
    zorm_data d1 = item(big);
    EXPECT_EQ(zorm_fv_set_protection(nullptr, 3, 0, &d1, nullptr, nullptr, nullptr), ZORM_ERROR_IO);
    EXPECT_TRUE(protectionRequests().empty());
    // A null pointer with a nonzero length is an error, unlike a null item, which simply means
    // empty.
    zorm_data bad = {nullptr, 5};
    EXPECT_EQ(zorm_fv_set_protection(nullptr, 3, 0, &bad, nullptr, nullptr, nullptr), ZORM_ERROR_IO);
}

TEST_F(ProtectionTest, ThinCommandsSendTheirNumbersArgumentsAndItems) {
    Bytes x = text("xx");
    Bytes y = text("yyy");
    Bytes z = text("z");
    zorm_data dx = item(x);
    zorm_data dy = item(y);
    zorm_data dz = item(z);
    struct Case {
        const char* name;
        std::function<std::uint32_t()> call;
        std::uint64_t command;
        std::uint64_t argument;
        std::array<Bytes, 4> items;
    };
    const Bytes none;
    // Items are listed in wire order with the context first. The stash kek flag only changes the
    // middle context word, 12 when set and 8 when clear, under the same command 7. Command 18 is
    // the one with a nonzero argument. Command 28 sends its number as data, little-endian and
    // followed by a zero word, along with a context of zeros.
    const std::vector<Case> cases = {
        {"cmd 3", [&] { return zorm_fv_prot_cmd_3(&dx, &dy, &dz, nullptr); }, 3, 0, {none, x, y, z}},
        {"cmd 7", [] { return zorm_fv_prot_cmd_7(); }, 7, 0, {none, none, none, none}},
        {"stash kek flagged", [&] { return zorm_fv_prot_cmd_stash_kek(1, &dx, &dy); }, 7, 0,
         {contextBytes(0, 12, 0), x, y, none}},
        {"stash kek", [&] { return zorm_fv_prot_cmd_stash_kek(0, &dx, nullptr); }, 7, 0,
         {contextBytes(0, 8, 0), x, none, none}},
        {"stash destroy", [] { return zorm_fv_prot_cmd_stash_destroy(); }, 8, 0, {none, none, none, none}},
        {"cmd 11", [&] { return zorm_fv_prot_cmd_11(&dy); }, 11, 0, {none, none, y, none}},
        {"stash commit", [] { return zorm_fv_prot_cmd_stash_commit(); }, 13, 0, {none, none, none, none}},
        {"cmd 18", [&] { return zorm_fv_prot_cmd_18(&dx, nullptr, &dz); }, 18, 4, {none, x, none, z}},
        {"cmd 25", [&] { return zorm_fv_prot_cmd_25(&dz); }, 25, 0, {none, none, none, z}},
        {"cmd 28", [] { return zorm_fv_prot_cmd_28(0x0102030405060708ull); }, 28, 0,
         {contextBytes(0, 0, 0), hex("0807060504030201 0000000000000000"), none, none}},
        {"cmd 16", [&] {
             // Command 16 nests its inputs in two inner SEQUENCEs and puts the second argument
             // ahead of the first: "yyy" and then "xx", 5 plus 4 bytes, hence 3009. The other
             // SEQUENCE holds "z" and then the null argument as an empty string.
             zorm_fv_context context = {{0, 2, 0}};
             return zorm_fv_prot_cmd_16(&context, &dx, &dy, nullptr, &dz);
         },
         16, 0,
         {contextBytes(0, 2, 0), hex("3009 0403797979 04027878"), hex("3005 04017a 0400"), none}},
    };
    for (const auto& c : cases) {
        // One reply per case, since a reply serves a single call and some of these commands have
        // no answer of their own in the store.
        queueProtectionReply(0);
        EXPECT_EQ(c.call(), 0u) << c.name;
        const auto requests = protectionRequests();
        ASSERT_FALSE(requests.empty()) << c.name;
        EXPECT_EQ(requests.back().scalars[0], c.command) << c.name;
        EXPECT_EQ(requests.back().scalars[1], c.argument) << c.name;
        const auto items = lastRequestItems();
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(toHex(items[i]), toHex(c.items[i])) << c.name << " item " << i;
    }
}

TEST_F(ProtectionTest, StashCommandsLogTheirResults) {
    // Must exist before the first command, or its line would be missed.
    platform::log::Capture capture;
    queueProtectionReply(0);
    zorm_fv_prot_cmd_stash_kek(1, nullptr, nullptr);
    queueProtectionReply(0xe00002bc);
    zorm_fv_prot_cmd_stash_kek(0, nullptr, nullptr);
    queueProtectionReply(0);
    zorm_fv_prot_cmd_stash_commit();
    queueProtectionReply(0);
    zorm_fv_prot_cmd_stash_destroy();
    std::vector<std::string> lines;
    for (const auto& e : capture.legacyEntries()) lines.push_back(e.text);
    // The number in brackets is the context word, 12 or 8, not the flag passed in. Results are
    // printed as signed, so 0xe00002bc appears as -536870212.
    EXPECT_THAT(lines, ::testing::ElementsAre("zorm_fv_prot_cmd_stash_kek(12) = 0",
                                              "zorm_fv_prot_cmd_stash_kek(8) = -536870212",
                                              "zorm_fv_prot_cmd_stash_commit = 0",
                                              "zorm_fv_prot_cmd_stash_destroy = 0"));
}

TEST_F(ProtectionTest, CommandsTheStoreDoesNotOfferAnswerUnsupported) {
    // No reply is queued, so this is the store's own answer to command 7, and the wrapper must
    // hand it back unchanged.
    EXPECT_EQ(zorm_fv_prot_cmd_7(), 0xe00002c7u);
}

}  // namespace
}  // namespace keystore_test
