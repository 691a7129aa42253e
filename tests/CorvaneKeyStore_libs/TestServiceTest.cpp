// The test service "CorvaneKeyStoreTest": present with the store unless the
// state says otherwise, opened apart from it, and the test commands on it.

#include "CommandShape.h"
#include "CorvaneKeyStore_libs/ZormBeacon.h"
#include "CorvaneKeyStore_libs/ZormConnection.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "CorvaneKeyStore_libs/ZormTestCommands.h"

#include <gtest/gtest.h>

namespace keystore_test {
namespace {

// Runs a second scripted service beside the store's own, each with its own record of requests.
// Tests can thus check not only what was sent but also which of the two received it.
class TestServiceTest : public KeyStoreFixture {
protected:
    void SetUp() override {
        // The base fixture has to be set up first, because the registry and the state file used
        // below belong to it.
        KeyStoreFixture::SetUp();
        testService = std::make_shared<platform::keystore::KeyStoreService>(
            platform::keystore::KeyStoreService::kTestClassName);
        registry().addService(testService);
        // Capturing is switched on before any call, since the tests read the requests back
        // afterwards.
        testService->script().setCapturing(true);
        writeState(platform::Value::dictionary({{"TestService", true}}));
    }

    // Queues one answer for one selector. The result comes last and defaults to 0, so most tests
    // name only the payload and the scalars.
    void reply(std::uint32_t selector, Bytes structure, std::vector<std::uint64_t> scalars = {},
               std::uint32_t result = 0) {
        testService->script().queueReply(selector, {result, std::move(structure), std::move(scalars)});
    }

    std::shared_ptr<platform::keystore::KeyStoreService> testService;
    const Bytes key = hex("000102030405060708090a0b0c0d0e0f");
};

TEST_F(TestServiceTest, AbsentWhenTheStateSaysSo) {
    writeState(platform::Value::dictionary({{"TestService", false}}));
    // The two connections are independent: the test service is absent while the store still opens.
    EXPECT_EQ(zorm_get_test_connection(), 0u);
    EXPECT_NE(zorm_get_client_connection(), 0u);
    writeState(platform::Value::dictionary({{"TestService", true}}));
    // The earlier failure is not remembered. Once the state allows the service, the next call
    // opens it.
    EXPECT_NE(zorm_get_test_connection(), 0u);
    // The store saw selector 0 just once, from its own connection. Opening the test connection
    // sent nothing there.
    EXPECT_TRUE(service->script().requests(0).size() == 1u);
}

TEST_F(TestServiceTest, SendDataGoesToTheTestService) {
    Bytes bytes = text("payload");
    zorm_data item = {bytes.data(), bytes.size()};
    reply(12, {});
    EXPECT_EQ(zorm_test_send_data(&item), 0u);
    EXPECT_EQ(testService->script().requests(12).at(0).structure, bytes);
    // The same selector is checked on the store's service, to show that the payload did not go to
    // the wrong one.
    EXPECT_TRUE(service->script().requests(12).empty());

    writeState(platform::Value::dictionary({{"TestService", false}}));
    // Without this the connection opened by the first send could be reused, and the changed state
    // would not be put to the test.
    zorm::resetConnectionsForTesting();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(zorm_test_send_data(&item), ZORM_ERROR_GENERAL);
    // An absent test service is reported through the result alone, with no line printed.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(TestServiceTest, NewKeySendsItsScalarsAndUnpacksTheReply) {
    const std::uint32_t conn = zorm_get_test_connection();
    // One structure carries all three outputs. The last item is empty, which is valid and must
    // give a length of 0, not an error.
    reply(15, packed({text("one"), text("second"), {}}), {77});
    Bytes d1(8), d2(8), d3(8);
    // The sizes go both ways: they hold the capacity of 8 before the call and the actual length
    // after it, 3 for "one".
    std::uint32_t c1 = 8, c2 = 8, c3 = 8, out = 0;
    ASSERT_EQ(zormtest_new_key(conn, key.data(), 1ull << 40, 5, d1.data(), &c1, &out, d2.data(), &c2, d3.data(), &c3),
              0u);
    EXPECT_EQ(out, 77u);
    EXPECT_EQ(c1, 3u);
    EXPECT_EQ(Bytes(d2.begin(), d2.begin() + c2), text("second"));
    EXPECT_EQ(c3, 0u);
    const auto r = testService->script().requests(15).at(0);
    // The scalars travel in the reverse of the argument order, 5 before 1 << 40. The large value
    // also shows that 64 bits get through.
    EXPECT_EQ(r.scalars, (std::vector<std::uint64_t>{5, 1ull << 40}));
    // The key is the only input buffer here and is sent as its bare 16 bytes, without packing.
    EXPECT_EQ(r.structure, key);
}

TEST_F(TestServiceTest, FailuresPrintTheirLines) {
    const std::uint32_t conn = zorm_get_test_connection();
    Bytes d(4);
    std::uint32_t c = 4, o = 0;
    struct Case {
        const char* name;
        // Each call is a closure, so its reply is queued right before the request that uses it and
        // nothing is left over for the next case.
        std::function<std::uint32_t()> call;
        std::uint32_t expected;
        std::string line;
    };
    // Room for 2 bytes where the reply's first item, "abc", has 3.
    std::uint32_t small = 2;
    // Replies that do not fit what the command expects, in scalar count or in item size, all
    // become the reply-size error. A refusal by the method itself is returned unchanged. The
    // printed lines are compared in full, including the function name and number.
    const std::vector<Case> cases = {
        {"two output scalars where one is expected",
         [&] {
             reply(15, packed({{}, {}, {}}), {1, 2});
             return zormtest_new_key(conn, key.data(), 0, 0, d.data(), &c, &o, d.data(), &c, d.data(), &c);
         },
         ZORM_ERROR_REPLY_SIZE, "zorm:pid:-1,:zormtest_new_key:1036: unexpected output count 2 (expected: 1)\n"},
        {"a target too small for the reply's item",
         [&] {
             reply(16, packed({text("abc"), {}}));
             return zormtest_unwrap_key(conn, key.data(), 0, "x", 1, 0, d.data(), &small, d.data(), &c);
         },
         ZORM_ERROR_REPLY_SIZE, "zorm:pid:-1,:zormtest_unwrap_key:1159: unpack data failed\n"},
        {"the method's refusal",
         [&] {
             reply(17, {}, {}, 0xe00002d5);
             return zormtest_check_class(conn, key.data(), 3);
         },
         0xe00002d5, "zorm:pid:-1,:zormtest_check_class:1207: kZORMTestCheckClass failed with 0xe00002d5\n"},
        {"three output scalars expected",
         [&] {
             reply(19, packed({{}, {}, {}, {}, {}}), {1});
             return zormtest_new_ekwk(conn, key.data(), 0, 0, d.data(), &c, &o, d.data(), &c, &o, d.data(), &c, &o,
                                      d.data(), &c, d.data(), &c);
         },
         ZORM_ERROR_REPLY_SIZE, "zorm:pid:-1,:zormtest_new_ekwk:1065: unexpected output count 1 (expected: 3)\n"},
    };
    for (const auto& cs : cases) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(cs.call(), cs.expected) << cs.name;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), cs.line) << cs.name;
    }
}

TEST_F(TestServiceTest, PackedRequestsOfTheOtherTestCommands) {
    const std::uint32_t conn = zorm_get_test_connection();
    Bytes out(16);
    std::uint32_t outSize = 16, o = 0;
    // With a single output buffer the reply is the bare data, not a packed list.
    reply(20, text("ek"));
    EXPECT_EQ(zormtest_new_ek(conn, key.data(), 9, "dd", 2, nullptr, out.data(), &outSize), 0u);
    EXPECT_EQ(outSize, 2u);
    EXPECT_EQ(testService->script().requests(20).at(0).structure, packed({key, text("dd")}));
    EXPECT_EQ(testService->script().requests(20).at(0).scalars, (std::vector<std::uint64_t>{9}));

    reply(21, text("re"), {4});
    // The previous call left the length 2 in outSize, so the capacity has to be restored before it
    // is used again.
    outSize = 16;
    EXPECT_EQ(zormtest_rewrap_ek(conn, key.data(), 1, "a", 1, 2, nullptr, 0, 3, "c", 1, 4, out.data(), &outSize, &o),
              0u);
    EXPECT_EQ(o, 4u);
    const auto r = testService->script().requests(21).at(0);
    EXPECT_EQ(r.scalars, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    // The null buffer of length 0 still takes its place as an empty item. Leaving it out would
    // move "c" into the wrong position.
    EXPECT_EQ(r.structure, packed({key, text("a"), {}, text("c")}));

    reply(18, {});
    EXPECT_EQ(zormtest_last_user(conn, 6, key.data()), 0u);
    // Here even a lone key is packed, unlike in zormtest_new_key.
    EXPECT_EQ(testService->script().requests(18).at(0).structure, packed({key}));

    Bytes d3(4), d4(4);
    std::uint32_t c3 = 4, c4 = 4;
    reply(23, packed({text("x"), text("yz")}));
    EXPECT_EQ(zormtest_unwrap_ek(conn, key.data(), 1, "p", 1, 2, "q", 1, 3, d3.data(), &c3, d4.data(), &c4), 0u);
    EXPECT_EQ(c4, 2u);
    // In the argument list the numbers alternate with the buffers. On the wire they are gathered
    // as scalars and keep their order.
    EXPECT_EQ(testService->script().requests(23).at(0).scalars, (std::vector<std::uint64_t>{1, 2, 3}));
}

}  // namespace
}  // namespace keystore_test
