// The thin commands: method numbers, scalar order and widths, structures and
// outputs, checked against the scripted stand-in as one table.

#include "CommandShape.h"
#include "CorvaneKeyStore_libs/ZormCatalog.h"
#include "CorvaneKeyStore_libs/ZormResult.h"

#include <gtest/gtest.h>

namespace keystore_test {
namespace {

// Calls the library's thin commands and inspects what a scripted store recorded, what came back
// through output pointers, and what was printed. SetUp publishes the store's state for each test,
// and the test that needs an absent store removes it again. Where a test needs a particular
// answer, it queues the reply under a method number before the call and reads the request back
// under that number afterwards. One table covers commands that only forward their arguments; the
// remaining tests cover flag handling, outputs, early refusals, connection failures and the
// notification port.
class CatalogTest : public KeyStoreFixture {
protected:
    void SetUp() override {
        KeyStoreFixture::SetUp();
        writeState();
    }
};

TEST_F(CatalogTest, EveryThinCommandSendsItsMethodScalarsAndStructure) {
    // The row lambdas capture nothing, so the bytes they name must have static storage; an
    // ordinary local would not compile there.
    static const Bytes passcode = text("1234");
    static const Bytes blob = text("blob!");
    // Sixteen bytes, passed without a length. The row that uses it expects all sixteen in the
    // structure, so the command itself fixes the size.
    static const Bytes id = hex("000102030405060708090a0b0c0d0e0f");
    // Signed handles are widened with their sign: -2 must arrive as 0xfffffffffffffffe. The "se
    // support in rm" row is the opposite case, where an unsigned 0xffffffff must stay 0xffffffff.
    const std::uint64_t minusTwo = signExtended(-2);
    // A row holds the name, the call, the method number, the scalars in sending order, then
    // optionally the structure and the addressed bytes. Several pairs share a method and differ
    // only in a trailing flag, such as 12 and 9, while zorm_lock_device switches from method 8 to
    // 32. Values such as 1ull << 40 would show a cut to 32 bits. The escrow length 28 is the
    // packed size: 4 for the count, 4+4 for the passcode, 4 for the empty item, and 4+5+3 for
    // "blob!" with its padding.
    const std::vector<Shape> rows = {
        {"stash destroy", [] { return zorm_stash_destroy(); }, 37, {}},
        {"stash commit", [] { return zorm_stash_commit(-2); }, 36, {minusTwo}},
        {"stash enable", [] { return zorm_stash_enable(3); }, 51, {3}},
        {"stash persist", [] { return zorm_stash_persist(3); }, 53, {3}},
        {"invalidate sync bags", [] { return zorm_invalidate_sync_bags(); }, 66, {}},
        {"unload bag", [] { return zorm_unload_bag(7); }, 4, {7}},
        {"unload session bags", [] { return zorm_unload_session_bags(7); }, 55, {7}},
        {"lock bag", [] { return zorm_lock_bag(7); }, 13, {7}},
        {"unlock bag", [] { return zorm_unlock_bag(7, passcode.data(), 4); }, 12, {7, kAnyAddress, 4, 0}, {},
         {passcode}},
        {"unlock bag flagged", [] { return zorm_unlock_bag_flagged(7, passcode.data(), 4); }, 12,
         {7, kAnyAddress, 4, 1}},
        {"set system with passcode", [] { return zorm_set_system_with_passcode(-1, 2, passcode.data(), 4); }, 5,
         {signExtended(-1), 2, kAnyAddress, 4, 0}, {}, {passcode}},
        {"set system, flag first", [] { return zorm_set_system_with_passcode_flag(5, 1, 2, passcode.data(), 4); }, 5,
         {1, 2, kAnyAddress, 4, 5}},
        {"set system without passcode", [] { return zorm_set_system(1, 2); }, 5, {1, 2, 0, 0, 0}},
        {"recover with escrow bag", [] { return zorm_recover_with_escrow_bag_flagged(7, passcode.data(), 4,
                                                                                   nullptr, 0, blob.data(), 5); },
         18, {7, kAnyAddress, 28, 1}, {}, {packed({passcode, {}, blob})}},
        {"clear backup bag", [] { return zorm_clear_backup_bag(7); }, 22, {7}},
        {"obliterate class d", [] { return zorm_obliterate_class_d(); }, 19, {}},
        {"migrate s key", [] { return zorm_migrate_s_key(7, 1, reinterpret_cast<const void*>(0x1000), 2,
                                                        blob.data(), 5); },
         63, {7, 1, 0x1000, 2}, blob},
        {"change secret epilogue, flag first", [] { return zorm_change_secret_epilogue_flag(1, 7, 10, 11); }, 105,
         {7, 10, 11, 1}},
        {"enable cache flow", [] { return zorm_enable_cache_flow(7); }, 160, {7}},
        {"drop auxiliary auth by uid", [] { return zorm_drop_auxiliary_auth_by_uid(501); }, 83, {0, 501}},
        {"drop auxiliary auth by handle", [] { return zorm_drop_auxiliary_auth_by_handle(-1); }, 83,
         {1, signExtended(-1)}},
        {"lower iteration count", [] { return zorm_lower_iteration_count(); }, 92, {}},
        {"reset iteration count", [] { return zorm_reset_iteration_count(); }, 92, {}},
        {"lkgp recover", [] { return zorm_lkgp_recover(7, 1ull << 40, 9); }, 133, {7, 1ull << 40, 9}},
        {"assert hold: the handle goes last", [] { return zorm_assert_hold(7, 3, 1ull << 33); }, 26,
         {3, 1ull << 33, 7}},
        {"assert drop", [] { return zorm_assert_drop(7, 3); }, 27, {3, 7}},
        {"assert promote", [] { return zorm_assert_promote(7, 3); }, 100, {3, 7}},
        {"unrel heartbeat", [] { return zorm_unrel_heartbeat(7); }, 145, {7}},
        {"assert consume", [] { return zorm_assert_consume(7); }, 101, {7}},
        {"lock device", [] { return zorm_lock_device(7, 0); }, 8, {7}},
        {"lock device with flag", [] { return zorm_lock_device(7, 1); }, 32, {7}},
        {"lock cx", [] { return zorm_lock_cx(7); }, 141, {7}},
        {"unlock device", [] { return zorm_unlock_device_choose(false, 7, passcode.data(), 4); }, 9,
         {7, kAnyAddress, 4, 0}, {}, {passcode}},
        {"unlock device with acm", [] { return zorm_unlock_device_choose(true, 7, passcode.data(), 4); }, 9,
         {7, kAnyAddress, 4, 1}},
        {"set cx window", [] { return zorm_set_cx_window(1ull << 50); }, 151, {1ull << 50}},
        {"remote reset all peers", [] { return zorm_remote_reset_all_peers(7); }, 162, {7}},
        {"remote peer drop", [] { return zorm_remote_peer_drop(7, blob.data(), 5); }, 58, {7}, blob},
        {"smartcard unregister", [] { return zorm_smartcard_unregister(7); }, 60, {7}},
        {"se fail", [] { return zorm_se_fail(7); }, 71, {7}},
        {"se set healthy", [] { return zorm_se_set_healthy(7); }, 73, {7}},
        {"se set secret", [] { return zorm_se_set_secret(7, 1, 2); }, 69, {7, 1, 2}},
        {"se set secret, second method", [] { return zorm_se_set_keepsel_secret(7, 1, 2); }, 140, {7, 1, 2}},
        {"se recover", [] { return zorm_se_recover_choose(false, 7, 1, 2); }, 70, {7, 1, 2, 0}},
        {"se recover with acm", [] { return zorm_se_recover_choose(true, 7, 1, 2); }, 70, {7, 1, 2, 1}},
        {"se set nonce", [] { return zorm_se_set_nonce(7, blob.data(), 5); }, 88, {7}, blob},
        {"se set nonce without data sends nothing", [] { return zorm_se_set_nonce(7, nullptr, 99); }, 88, {7}},
        {"se delete reset token", [] { return zorm_se_delete_reset_token(7); }, 91, {7}},
        {"se support in rm", [] { return zorm_se_support_in_rm(0xffffffffu); }, 94, {0xffffffffu}},
        {"se stage stash", [] { return zorm_se_stage_stash(); }, 95, {}},
        {"se secret drop", [] { return zorm_se_secret_drop(7); }, 106, {7}},
        {"se keepsel secret drop", [] { return zorm_se_keepsel_secret_drop(7); }, 156, {7}},
        {"keepsel efface blob", [] { return zorm_keepsel_efface_blob(7); }, 138, {7}},
        {"delete plimsel leak", [] { return zorm_delete_plimsel_leak(4, id.data()); }, 108, {4}, id},
        {"kext set options", [] { return zorm_kext_set_options(2, 1ull << 40); }, 86, {1, 2, 1ull << 40}},
        {"internal state", [] { return zorm_internal_state(); }, 16, {}},
        {"run internal test", [] { return zorm_run_internal_test(9); }, 134, {9}},
        {"prewarm", [] { return zorm_prewarm_sps(); }, 115, {}},
        {"measure and seal manifest", [] { return zorm_measure_and_seal_sealvane_manifest(blob.data(), 5); }, 144,
         {}, blob},
        {"seal manifest lock", [] { return zorm_seal_sealvane_manifest_lock(); }, 149, {}},
        {"jcop policy", [] { return zorm_set_jcop_supports_updated_kud_policy(); }, 137, {}},
    };
    // The script is cleared before each row, so a row sees only its own request. A wrong request
    // count or scalar count is an ASSERT inside the helper, which returns from it and leaves the
    // later rows unrun.
    expectShapes(*service, rows);
}

TEST_F(CatalogTest, ChangeSecretWithKekSetsBit3OnlyWithAReply) {
    static const Bytes a = text("aa");
    struct Case {
        const char* name;
        bool withReply;
        std::uint32_t flags;
        std::uint64_t sentFlags;
    };
    // Bit 3 is worth 8 and follows the reply pointer, not the caller's flags: 0x1 with a reply
    // becomes 0x9, and 0xf without one becomes 0x7. The other bits pass through unchanged.
    const Case cases[] = {
        {"reply given, bit set", true, 0x1, 0x9},
        {"no reply, bit cleared", false, 0xf, 0x7},
    };
    for (const auto& c : cases) {
        service->script().clear();
        // The same answer serves both cases: five bytes for the reply buffer and the scalar 42 for
        // out. Without a reply buffer the call must still succeed and deliver the 42.
        service->script().queueReply(15, {0, text("reply"), {42}});
        Bytes buffer(16, 0);
        // The length works both ways: it goes in as the capacity, 16, and comes back as the number
        // of bytes written, 5.
        zorm_data reply = {buffer.data(), buffer.size()};
        std::uint32_t out = 0;
        EXPECT_EQ(zorm_change_secret_with_kek(-3, a.data(), 2, nullptr, 0, nullptr, 0, nullptr, 0, 0xff, 6, c.flags,
                                              &out, c.withReply ? &reply : nullptr),
                  0u)
            << c.name;
        const auto r = service->script().requests(15).at(0);
        // Twelve matches one handle, two numbers, four address and length pairs and the flags: 1 +
        // 2 + 8 + 1.
        ASSERT_EQ(r.scalars.size(), 12u) << c.name;
        EXPECT_EQ(r.scalars[0], signExtended(-3));
        // The two numbers change places on the way: the caller passes 0xff before 6, but 6 is sent
        // as scalar 1 and 0xff as scalar 2.
        EXPECT_EQ(r.scalars[1], 6u);
        EXPECT_EQ(r.scalars[2], 0xffu);
        EXPECT_EQ(r.scalars[4], 2u);
        EXPECT_EQ(r.scalars[11], c.sentFlags) << c.name;
        EXPECT_EQ(r.addressedAll.at(0), a);
        EXPECT_EQ(out, 42u);
        if (c.withReply) {
            EXPECT_EQ(reply.length, 5u);
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), text("reply"));
        }
    }
}

TEST_F(CatalogTest, OutputsAreWrittenOnlyOnSuccess) {
    // 77 is a marker that differs from the queued 5, so an unwanted write would show.
    std::uint32_t generation = 77;
    // The failing reply carries a 5 as well, so it is the status alone that keeps generation at
    // 77.
    service->script().queueReply(40, {0xe00002d5, {}, {5}});
    EXPECT_EQ(zorm_generation(1, 2, &generation), 0xe00002d5u);
    EXPECT_EQ(generation, 77u);
    service->script().queueReply(40, {0, {}, {5}});
    EXPECT_EQ(zorm_generation(1, 2, &generation), 0u);
    EXPECT_EQ(generation, 5u);

    // Starts at 9, which is neither possible answer, so both the 1 and the 0 must have been
    // written by the call.
    std::uint8_t set = 9;
    // Any non-zero answer should read as 1; the 3 shows that the raw value is not copied out.
    service->script().queueReply(107, {0, {}, {3}});
    EXPECT_EQ(zorm_se_support_in_rm_is_set(&set), 0u);
    EXPECT_EQ(set, 1u);
    service->script().queueReply(107, {0, {}, {0}});
    EXPECT_EQ(zorm_se_support_in_rm_is_set(&set), 0u);
    EXPECT_EQ(set, 0u);

    std::uint64_t option = 0;
    // Bit 60 lies outside 32 bits, so the option must keep its full width on the way back.
    service->script().queueReply(86, {0, {}, {1ull << 60}});
    EXPECT_EQ(zorm_kext_get_options(3, &option), 0u);
    EXPECT_EQ(option, 1ull << 60);
    // Reading shares method 86 with zorm_kext_set_options and is told apart by the first scalar: 0
    // here, 1 in the table's row. The last scalar, which holds the value when setting, is 0.
    EXPECT_EQ(service->script().requests(86).back().scalars, (std::vector<std::uint64_t>{0, 3, 0}));
}

TEST_F(CatalogTest, RefusalsBeforeAnythingIsSent) {
    // A null output of the option query, a null identifier, and a packed block
    // that cannot be made (a length beyond 4 GiB) never reach the store.
    EXPECT_EQ(zorm_kext_get_options(1, nullptr), ZORM_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(zorm_delete_plimsel_leak(1, nullptr), ZORM_ERROR_BAD_ARGUMENT);
    static const Bytes d = text("x");
    // Both pointers are valid here, so the lengths alone cause the refusal, and it is reported as
    // a memory error, not a bad argument.
    EXPECT_EQ(zorm_recover_with_escrow_bag(1, d.data(), -1, d.data(), -1, nullptr, 0), ZORM_ERROR_NO_MEMORY);
    // Checked once at the end, so it covers all three refused calls together.
    EXPECT_TRUE(commandRequests().empty());
}

TEST_F(CatalogTest, WithoutAStoreEachCommandPrintsItsOwnLine) {
    // Undoes the writeState of SetUp, so every call below has to fail at the connection.
    removeState();
    struct Case {
        std::function<std::uint32_t()> call;
        const char* line;
    };
    // The number after each function name is literal text in the output, so it must match the
    // library's line exactly and does not follow edits to the source.
    const Case cases[] = {
        {[] { return zorm_stash_destroy(); }, "zorm:pid:-1,:zorm_stash_destroy:128: zorm connection failed\n"},
        {[] { return zorm_lock_device(1, 1); }, "zorm:pid:-1,:zorm_lock_device:2474: zorm connection failed\n"},
        {[] { return zorm_lkgp_recover(1, 2, 3); }, "zorm:pid:-1,:zorm_lkgp_recover:4105: zorm connection failed\n"},
        {[] { return zorm_register_for_notifications(5, 6); },
         "zorm:pid:-1,:zorm_register_for_notifications:2001: zorm connection failed\n"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        // This has to stay a non-fatal check: an early return would leave the stdout capture open,
        // and GoogleTest allows only one capture at a time.
        EXPECT_EQ(c.call(), ZORM_ERROR_GENERAL);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
    }
}

TEST_F(CatalogTest, NotificationPortIsSetOnTheConnection) {
    EXPECT_EQ(zorm_register_for_notifications(0x2a03, 99), 0u);
    const auto port = service->script().notificationPort();
    // Fatal on purpose, since the lines below dereference the optional. The type of 0 is not among
    // the caller's arguments, which are only the port and the reference.
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(port->type, 0u);
    EXPECT_EQ(port->port, 0x2a03u);
    EXPECT_EQ(port->reference, 99u);
}

}  // namespace
}  // namespace keystore_test
