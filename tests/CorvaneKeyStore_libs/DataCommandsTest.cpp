// Commands that return data: request shapes, the copy rules, reply bounds
// and the commands with logic of their own.

#include "CommandShape.h"
#include "DictBytes.h"
#include "CorvaneKeyStore_libs/DerKeys.h"
#include "CorvaneKeyStore_libs/ZormDataCommands.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace keystore_test {
namespace {


// Runs the data-returning commands against a scripted service and checks both directions: the
// request each command builds and how it turns a reply into outputs and a result code. A test
// queues its reply first, calls the command, then inspects the outputs and, where it matters, the
// request recorded under the same selector. Returned buffers belong to the caller and are released
// with std::free. Sentinel values in the outputs show what a command left alone. Error codes are
// compared exactly because similar failures are reported differently from one command to another.
class DataCommandsTest : public KeyStoreFixture {
protected:
    // The base set-up has to be called by hand, since this override replaces it, and it runs
    // before anything else the tests rely on.
    void SetUp() override {
        KeyStoreFixture::SetUp();
        writeState();
    }
    // Queues one answer for the selector, so it has to be called before the command under test.
    // Structure and scalars are taken by value and moved on, which lets callers pass temporaries
    // or keep their own copy.
    void reply(std::uint32_t selector, Bytes structure, std::uint32_t result = 0,
               std::vector<std::uint64_t> scalars = {}) {
        service->script().queueReply(selector, {result, std::move(structure), std::move(scalars)});
    }
};

TEST_F(DataCommandsTest, RequestShapes) {
    // Static storage lets the lambdas below use these buffers without capturing them.
    static const Bytes p1 = text("one");
    static const Bytes p2 = text("second");
    static const Bytes data = text("data");
    // A row gives the name, the call, the selector, the expected scalars, then the inline
    // structure and the data passed by address. Argument order and scalar order often differ:
    // smartcard register takes 5, 1, 2, 3 and sends 5, 3, 1, 2. Null items count as empty whatever
    // their length, so the first row packs lengths 5 and 7 into just 12 bytes. Items of 3 and 6
    // bytes give 24 rather than 21, so the packed size is not simply the sum. The value 1ull << 40
    // shows that a scalar is not cut to 32 bits.
    const std::vector<Shape> rows = {
        {"verify password with two empty items", [] { return _zorm_verify_password(5, nullptr, 5, nullptr, 7, 0, 0); },
         42, {5, 0, kAnyAddress, 12, 0}, {}, {packed({{}, {}})}},
        {"verify password, flags given b first",
         [] { return zorm_verify_password_with_flags(1, 0, 5, p1.data(), 3, p2.data(), 6); }, 42,
         {5, 0, kAnyAddress, 24, 1}, {}, {packed({p1, p2})}},
        {"remote session: the second argument first",
         [] { return zorm_remote_session(-1, 9, p1.data(), 3, nullptr, 0, nullptr, 0, nullptr); }, 44,
         {9, signExtended(-1)}, packed({p1, {}, {}})},
        {"session op 148 sign-extends b", [] { return zorm_session_op148(5, 1, -2, nullptr, nullptr); }, 148,
         {5, 1, signExtended(-2)}},
        {"session op 64", [] { return zorm_session_op64(); }, 64, {0, 0, 0}},
        {"set backup bag without output", [] { return zorm_set_backup_bag(3, -1, data.data(), 4, nullptr, nullptr); },
         21, {3, signExtended(-1), 0, kAnyAddress, 4}},
        {"smartcard register", [] { return zorm_smartcard_register(5, 1, 2, 3, data.data(), 4, nullptr, nullptr); },
         59, {5, 3, 1, 2}, data},
        {"smartcard unlock", [] { return zorm_smartcard_unlock(5, p1.data(), 3, p2.data(), 6, nullptr, nullptr); },
         62, {5}, packed({p1, p2})},
        {"stash escrow without output", [] { return zorm_stash_escrow(5, 0, 1ull << 40, -1, data.data(), 4, nullptr,
                                                                    nullptr); },
         54, {5, 0, 1ull << 40, signExtended(-1)}, data},
    };
    expectShapes(*service, rows);
}

TEST_F(DataCommandsTest, CopyRulesAndReplyBounds) {
    // A recognisable pointer that is not dereferenced. If it is still there after a call, the
    // command did not write the output; the length starts at 99 for the same reason.
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(0x1);
    std::uint64_t length = 99;

    // Rule R: an empty reply with both outputs stores 0 and allocates nothing.
    reply(45, {});
    EXPECT_EQ(zorm_session_op45(1, 2, 3, &out, &length), 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(out, reinterpret_cast<std::uint8_t*>(0x1));
    // One byte above the limit is refused, and exactly 15,360 bytes are accepted just below.
    reply(45, Bytes(15361, 1));
    EXPECT_EQ(zorm_session_op45(1, 2, 3, &out, &length), ZORM_ERROR_REPLY_SIZE);
    reply(45, Bytes(15360, 1));
    EXPECT_EQ(zorm_session_op45(1, 2, 3, &out, &length), 0u);
    EXPECT_EQ(length, 15360u);
    std::free(out);

    // Draining backup keys: records of 124 bytes.
    std::uint64_t count = 0;
    reply(20, Bytes(248, 2));
    EXPECT_EQ(zorm_drain_backup_keys_info(1, &out, &count), 0u);
    // The count is in records, not bytes: 248 / 124 = 2.
    EXPECT_EQ(count, 2u);
    std::free(out);
    // 250 bytes are two records and 2 bytes over, so the reply is refused rather than rounded
    // down.
    reply(20, Bytes(250, 2));
    EXPECT_EQ(zorm_drain_backup_keys_info(1, &out, &count), ZORM_ERROR_REPLY_SIZE);
    reply(20, {});
    // An empty reply is an error here, whereas selector 45 above treats it as success with length
    // 0.
    EXPECT_EQ(zorm_drain_backup_keys_info(1, &out, &count), ZORM_ERROR_NOT_FOUND);
    EXPECT_EQ(service->script().requests(20).back().scalars, (std::vector<std::uint64_t>{1, 1}));

    // This command reports its length through a 32-bit output, so the 64-bit variable above cannot
    // be reused.
    std::uint32_t length32 = 0;
    // Four bytes are no multiple of 124 and still pass: the record rule belongs to the counting
    // command, although both use selector 20.
    reply(20, text("keys"));
    EXPECT_EQ(zorm_drain_backup_keys(1, &out, &length32), 0u);
    EXPECT_EQ(Bytes(out, out + length32), text("keys"));
    std::free(out);

    // The internal information must be 1 to 32,768 bytes.
    reply(93, {});
    // Both ends of the range give the bad-argument code, not the reply-size code used by the
    // commands above.
    EXPECT_EQ(zorm_get_internal_info(1, &out, &length), ZORM_ERROR_BAD_ARGUMENT);
    reply(93, Bytes(32769, 0));
    EXPECT_EQ(zorm_get_internal_info(1, &out, &length), ZORM_ERROR_BAD_ARGUMENT);

    // The signing key's reply buffer is 256 bytes.
    reply(49, Bytes(257, 0));
    EXPECT_EQ(zorm_create_signing_key(1, 2, &out, &length), ZORM_ERROR_REPLY_SIZE);
    // A missing output pointer has its own code, distinct from that of an oversized reply.
    EXPECT_EQ(zorm_create_signing_key(1, 2, nullptr, &length), ZORM_ERROR_BAD_ARGUMENT);
}

TEST_F(DataCommandsTest, ResetSignatureSplitsHeadAndRest) {
    std::uint8_t* rest = nullptr;
    std::uint8_t* head = nullptr;
    std::uint64_t restLength = 0;
    std::uint64_t headLength = 0;
    // The first five bytes are the head and the rest must not be empty, so five bytes are too few
    // and six split into 5 + 1.
    reply(90, text("12345"));
    EXPECT_EQ(zorm_se_get_reset_sig(1, &rest, &restLength, &head, &headLength), ZORM_ERROR_REPLY_SIZE);
    reply(90, text("123456"));
    // The rest comes before the head in the argument list, the reverse of their order in the
    // reply. Each is a separate allocation to be freed.
    ASSERT_EQ(zorm_se_get_reset_sig(1, &rest, &restLength, &head, &headLength), 0u);
    EXPECT_EQ(Bytes(head, head + headLength), text("12345"));
    EXPECT_EQ(Bytes(rest, rest + restLength), text("6"));
    std::free(rest);
    std::free(head);
}

TEST_F(DataCommandsTest, ResetTokenIsExactly16BytesOrAnError) {
    struct Case {
        const char* name;
        Bytes reply;
        std::uint32_t expected;
        // Whether a token must have been allocated. It is separate from the result because a reply
        // without a token can still succeed.
        bool token;
        std::uint8_t state;
    };
    // A state of 0xee means the output was not touched. The value 300 would become 44 if cut to a
    // byte, so it has to be skipped instead. A missing token is accepted, but one of 15 bytes
    // fails the whole call.
    const Case cases[] = {
        {"token and state", dictionary([](der_dict& d) {
             // The temporary vector dies at the end of this statement, so the test relies on the
             // builder having taken its own copy of the bytes.
             der_dict_add_data(&d, DER_KEY(sert), Bytes(16, 7).data(), 16);
             der_dict_add_int(&d, DER_KEY(ses), 3);
         }),
         0, true, 3},
        {"state above 255 is ignored", dictionary([](der_dict& d) { der_dict_add_int(&d, DER_KEY(ses), 300); }), 0,
         false, 0xee},
        {"token of another length", dictionary([](der_dict& d) {
             der_dict_add_data(&d, DER_KEY(sert), Bytes(15, 7).data(), 15);
         }),
         ZORM_ERROR_IO, false, 0xee},
        {"no dictionary at all", text("garbage"), ZORM_ERROR_IO, false, 0xee},
        {"empty reply", {}, ZORM_ERROR_REPLY_SIZE, false, 0xee},
    };
    for (const auto& c : cases) {
        reply(72, c.reply);
        std::uint8_t* token = nullptr;
        std::uint8_t state = 0xee;
        EXPECT_EQ(zorm_se_get_reset_token(4, &token, &state), c.expected) << c.name;
        EXPECT_EQ(token != nullptr, c.token) << c.name;
        EXPECT_EQ(state, c.state) << c.name;
        if (token) {
            EXPECT_EQ(Bytes(token, token + 16), Bytes(16, 7));
        }
        // Runs for the failing cases too, since std::free accepts null.
        std::free(token);
    }
    EXPECT_EQ(service->script().requests(72).back().scalars, (std::vector<std::uint64_t>{4, 0, 0, 0}));
}

TEST_F(DataCommandsTest, DeviceStateUndecodableIsAnErrorAndLeavesTheRecord) {
    zorm_device_state record;
    // Fills the record with a pattern, so that a member still reading 0x5a in every byte was not
    // written.
    std::memset(&record, 0x5a, sizeof record);
    reply(17, text("not der"));
    EXPECT_EQ(zorm_get_device_state(1, &record), ZORM_ERROR_IO);
    // The device state is a packed record: its members are read by value (+),
    // never bound to a reference, which could be misaligned.
    EXPECT_EQ(+record.ss, 0x5a5a5a5au);

    // Both members are present, so a difference between the next two commands comes from what they
    // copy and not from the reply.
    const Bytes state = dictionary([](der_dict& d) {
        der_dict_add_int(&d, DER_KEY(ss), 1);
        der_dict_add_int(&d, DER_KEY(cxw), 9);
    });
    reply(35, state);
    EXPECT_EQ(zorm_get_device_state_m35(1, &record), 0u);
    EXPECT_EQ(+record.ss, 1u);
    EXPECT_EQ(+record.cxw, 0x5a5a5a5a5a5a5a5aull) << "only the basic part is copied";

    // The same dictionary through selector 142 does fill cxw, which the command above left at the
    // pattern.
    reply(142, state);
    EXPECT_EQ(zorm_get_internal_state(1, &record), 0u);
    EXPECT_EQ(+record.cxw, 9u);
    reply(142, text("bad"));
    // Undecodable data gives the bad-argument code here, while zorm_get_device_state reports an
    // I/O error for it.
    EXPECT_EQ(zorm_get_internal_state(1, &record), ZORM_ERROR_BAD_ARGUMENT);
}

TEST_F(DataCommandsTest, SigningKeyValidation) {
    // Has to exist before the calls whose messages are looked up later.
    platform::log::Capture capture;
    const Bytes notDer = text("nope");
    EXPECT_EQ(zorm_validate_signing_key(1, 2, notDer.data(), notDer.size()), ZORM_ERROR_GENERAL);
    // The caller sees only the general error; the specific decoding result appears in the log,
    // printed as a signed decimal.
    EXPECT_TRUE(logged(capture, "error parsing signing key: " + std::to_string(static_cast<int32_t>(ZORM_ERROR_IO))));

    // Version 1 goes to the store as it is.
    const Bytes v1 = hex("3006810101040100");
    reply(116, {});
    EXPECT_EQ(zorm_validate_signing_key(1, 2, v1.data(), v1.size()), 0u);
    // The third scalar is the length of the key, 8 bytes.
    EXPECT_EQ(service->script().requests(116).back().scalars.at(2), v1.size());

    // Version 0: created, then signed.
    const Bytes v0 = hex("3003040100");
    // One call sends two requests, so both replies are queued beforehand: selector 49 creates,
    // then 50 signs what came back.
    reply(49, text("created"));
    reply(50, text("signature"));
    EXPECT_EQ(zorm_validate_signing_key(1, 2, v0.data(), v0.size()), 0u);
    // The caller's second argument, 2, is not in the create request; it first appears in the
    // signing request below.
    EXPECT_EQ(service->script().requests(49).back().scalars, (std::vector<std::uint64_t>{1, 11}));
    const auto sign = service->script().requests(50).back();
    EXPECT_EQ(sign.scalars, (std::vector<std::uint64_t>{1, 2, 11}));
    // The caller's key comes first and the newly created blob second.
    EXPECT_EQ(sign.structure, packed({v0, text("created")}));

    // A create step that succeeds without returning data is still a failure, reported with the
    // general code.
    reply(49, {});
    EXPECT_EQ(zorm_validate_signing_key(1, 2, v0.data(), v0.size()), ZORM_ERROR_GENERAL);
    // A failing create step passes its code to the caller unchanged. The log shows the same bits
    // as a signed number, -536870187.
    reply(49, {}, 0xe00002d5);
    EXPECT_EQ(zorm_validate_signing_key(1, 2, v0.data(), v0.size()), 0xe00002d5u);
    EXPECT_TRUE(logged(capture, "error: validating (create) v0 local signing key failed: " +
                                 std::to_string(static_cast<int32_t>(0xe00002d5))));
}

TEST_F(DataCommandsTest, InternalInformationQueries) {
    const Bytes info = dictionary([](der_dict& d) {
        der_dict_add_data(&d, DER_KEY(sm), "mode", 4);
        der_dict_add_int(&d, DER_KEY(pct), 1);
    });
    reply(93, info);
    std::uint8_t* out = nullptr;
    std::uint64_t length = 0;
    ASSERT_EQ(zorm_get_internal_info_sm(&out, &length), 0u);
    EXPECT_EQ(Bytes(out, out + length), text("mode"));
    std::free(out);
    const auto request = service->script().requests(93).back();
    EXPECT_EQ(request.scalars, (std::vector<std::uint64_t>{signExtended(-1)}));
    // The wanted key travels as an 18-byte slot: tag 0c, length 2, the text "sm" and 14 zero bytes
    // of filling.
    EXPECT_EQ(toHex(request.structure), "0c02736d" + std::string(28, '0'));

    reply(93, info);
    std::uint64_t age = 0;
    EXPECT_EQ(zorm_get_internal_info_pct_age(3, &age), 0u);
    // Only a positive age is required; the exact figure is left open.
    EXPECT_GT(age, 0u);
    // A valid dictionary that lacks pct gives the general error, not an age of zero.
    reply(93, dictionary([](der_dict& d) { der_dict_add_int(&d, DER_KEY(ss), 1); }));
    EXPECT_EQ(zorm_get_internal_info_pct_age(3, &age), ZORM_ERROR_GENERAL);

    const Bytes se = dictionary([](der_dict& d) {
        der_dict_add_data(&d, DER_KEY(sesu), "su", 2);
        // Does not fit 32 bits. The reader below has a 32-bit output and yields the low half, 2.
        der_dict_add_int(&d, DER_KEY(sam), 0x100000002ll);
    });
    const std::uint8_t* value = nullptr;
    std::uint64_t valueLength = 0;
    // These readers work on an already encoded buffer and need no reply. They return 0 or -1
    // instead of the commands' result codes, and the test does not free the value.
    EXPECT_EQ(zorm_se_info_sesu(se.data(), se.size(), &value, &valueLength), 0);
    EXPECT_EQ(Bytes(value, value + valueLength), text("su"));
    // An absent key gives -1, for data here and for integers further down.
    EXPECT_EQ(zorm_se_info_saep(se.data(), se.size(), &value, &valueLength), -1);
    std::uint32_t sam = 0;
    EXPECT_EQ(zorm_se_info_sam(se.data(), se.size(), &sam), 0);
    EXPECT_EQ(sam, 2u);
    EXPECT_EQ(zorm_se_info_sav(se.data(), se.size(), &sam), -1);
    EXPECT_EQ(zorm_se_info_sam(nullptr, 0, &sam), -1);
}

TEST_F(DataCommandsTest, PackingFailureSendsNothing) {
    static const Bytes p = text("p");
    // Lengths of -1 cannot be packed. The pointers must not be null, because a null item would
    // count as empty and the request would go out.
    EXPECT_EQ(_zorm_verify_password(1, p.data(), -1, p.data(), -1, 0, 0), ZORM_ERROR_NO_MEMORY);
    EXPECT_EQ(zorm_remote_session(1, 2, p.data(), -1, p.data(), -1, nullptr, 0, nullptr), ZORM_ERROR_NO_MEMORY);
    EXPECT_EQ(zorm_smartcard_unlock(1, p.data(), -1, p.data(), -1, nullptr, nullptr), ZORM_ERROR_NO_MEMORY);
    // The failure has to come before sending: none of the three commands may leave a request
    // behind.
    EXPECT_TRUE(commandRequests().empty());
}

TEST_F(DataCommandsTest, PasscodeDerivationAndAuthenticationItemsTravelByAddress) {
    static const Bytes salt = text("salt");
    std::uint8_t* out = nullptr;
    std::uint64_t length = 0;
    reply(155, text("derived"));
    ASSERT_EQ(zorm_se_get_passcode_derivation(7, salt.data(), salt.size(), 1, 0, 1, &out, &length), 0u);
    EXPECT_EQ(Bytes(out, out + length), text("derived"));
    std::free(out);
    const auto r = service->script().requests(155).back();
    // A SEQUENCE of 15 bytes, 3 + 3 + 3 + 6: the three numbers under tags 83, 82 and 81, then the
    // salt under 80. The tags run downwards, so the salt, though passed before the numbers, comes
    // last.
    EXPECT_EQ(toHex(r.addressed), "300f830101820100810101800473616c74");
    EXPECT_EQ(zorm_se_get_passcode_derivation(7, salt.data(), salt.size(), 1, 0, 1, nullptr, &length),
              ZORM_ERROR_BAD_ARGUMENT);

    reply(159, text("srp"));
    ASSERT_EQ(zorm_get_tolk_srp(7, nullptr, 0, "user", 4, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, &out,
                                &length),
              0u);
    std::free(out);
    // Null items are left out, so the single user name gives a dictionary with one member.
    const Bytes expected = dictionary([](der_dict& d) { der_dict_add_data(&d, DER_KEY(un), "user", 4); });
    EXPECT_EQ(toHex(service->script().requests(159).back().addressed), toHex(expected));
    // With no items there would be nothing to encode, and the call is refused.
    EXPECT_EQ(zorm_get_tolk_srp(7, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, &out,
                                &length),
              ZORM_ERROR_BAD_ARGUMENT);
}

}  // namespace
}  // namespace keystore_test
