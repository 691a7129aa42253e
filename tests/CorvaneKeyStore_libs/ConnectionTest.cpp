// The one connection per process: opening by registry path, then by class,
// the user-client open, the failure lines, retries and serialised opens.

#include "CorvaneKeyStore_libs/ZormConnection.h"
#include "CorvaneKeyStore_libs/ZormLog.h"
#include "CorvaneKeyStore_libs/ZormLogLine.h"
#include "CorvaneKeyStore_libs/ZormProtection.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "KeyStoreFixture.h"
#include "platform/devices/DeviceResult.h"
#include "platform/log/Log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <syslog.h>
#include <thread>

namespace keystore_test {
namespace {

using ::testing::HasSubstr;

// Exercises how the library finds, opens, keeps and retries its connection to the store. Tests
// place services in a registry, trigger an open through a command or by asking for the handle,
// then compare handles, open counts and error lines. A successful open is reused, while a failed
// one is tried again on the next use. Error lines print codes as signed decimals, so 0xe00002c1 is
// expected as -536870207. The closing tests need no store and cover status translation, log line
// forms and the abort on a failed condition.
std::string asSigned(std::uint32_t code) {
    return std::to_string(static_cast<std::int32_t>(code));
}

// The low three bits of a syslog priority are the severity and the rest is the facility, so the
// mask finds errors logged under any facility.
std::vector<std::string> errorLines(const platform::log::Capture& capture) {
    std::vector<std::string> out;
    for (const auto& e : capture.legacyEntries())
        if ((e.priority & 7) == LOG_ERR) out.push_back(e.text);
    return out;
}

// A service that counts its opens and how many run at once.
class CountingService : public platform::devices::DeviceService {
public:
    CountingService(std::string className, std::string path, std::uint32_t openResult)
        : className_(std::move(className)), path_(std::move(path)), openResult_(openResult) {}
    std::string className() const override { return className_; }
    std::string registryPath() const override { return path_; }
    bool isPresent() const override { return true; }
    // Counts itself in, records the highest overlap, then counts itself out before choosing the
    // result, so refused opens keep the counter balanced too. The client is only set on success.
    std::uint32_t openUserClient(std::uint32_t, std::unique_ptr<platform::devices::UserClient>& client) override {
        const int now = ++running;
        int seen = maxRunning.load();
        // A failed exchange reloads seen, and the loop ends once the stored maximum is at least
        // now. With now 2 and seen 1 it stores 2; if another thread has stored 3 meanwhile, seen
        // becomes 3 and nothing is written.
        while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
        }
        ++opens;
        // Gives other threads a chance to enter while this one is still counted, which makes
        // missing serialisation more likely to show.
        std::this_thread::yield();
        --running;
        if (openResult_ != 0) return openResult_;
        client = std::make_unique<AlwaysOk>();
        return 0;
    }
    std::atomic<int> opens{0};
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};

private:
    struct AlwaysOk : platform::devices::UserClient {
        std::uint32_t externalMethod(std::uint32_t, const platform::devices::MethodInput&,
                                     platform::devices::MethodOutput&) override {
            return 0;
        }
    };
    std::string className_;
    std::string path_;
    std::uint32_t openResult_;
};

using ConnectionTest = KeyStoreFixture;

TEST_F(ConnectionTest, MissingServiceLogsBothLinesAndRetriesOnTheNextCommand) {
    platform::log::Capture capture;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(zorm_fv_check_owner(nullptr), ZORM_ERROR_GENERAL);
    // Repeated on purpose: a second pair of lines proves that the first failure was not
    // remembered.
    EXPECT_EQ(zorm_fv_check_owner(nullptr), ZORM_ERROR_GENERAL);
    const std::string out = ::testing::internal::GetCapturedStdout();

    // The printed name is zorm_fv_set_protection, although the call above is zorm_fv_check_owner.
    const std::string line = "zorm:pid:-1,:zorm_fv_set_protection:617: zorm connection failed\n";
    EXPECT_EQ(out, line + line);
    EXPECT_THAT(errorLines(capture),
                ::testing::ElementsAre("failed to open connection to CorvaneKeyStore: 256\n",
                                       "failed to open connection to CorvaneKeyStore: 256\n"));

    // The store appears only now, and the same call succeeds without any reset in between.
    writeState();
    EXPECT_EQ(zorm_fv_check_owner(nullptr), ZORM_SUCCESS);
}

TEST_F(ConnectionTest, RefusedOpenByPathIsReportedUnderTheClassName) {
    // The registry entry exists but refuses; no service of the class exists.
    registry().addService(std::make_shared<CountingService>(
        "SomethingElse", platform::devices::resourcesEntryPath("CorvaneKeyStore"), 0xe00002c1));
    platform::log::Capture capture;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(zorm_get_client_connection(), 0u);
    ::testing::internal::GetCapturedStdout();
    // The reported code is the refusal from the path entry, not the 256 of a missing service, so
    // the entry was found and tried.
    EXPECT_THAT(errorLines(capture),
                ::testing::ElementsAre("failed to open connection to CorvaneKeyStore: " + asSigned(0xe00002c1) + "\n"));
}

TEST_F(ConnectionTest, RefusedUserClientOpenClosesTheConnectionAndTheNextCommandOpensAgain) {
    // The explicit 64-bit type is needed because 0xe00002e2 is too large for a signed 32-bit
    // integer.
    writeState(platform::Value::dictionary({{"UserClientResult", std::int64_t{0xe00002e2}}}));
    platform::log::Capture capture;
    EXPECT_EQ(zorm_get_client_connection(), 0u);
    // The service was opened before its user client refused, so a count of 0 shows that the
    // connection was closed again.
    EXPECT_EQ(registry().openConnectionCount(), 0u);
    EXPECT_THAT(errorLines(capture),
                ::testing::ElementsAre("failed to open userclient via Service:/Resources/CorvaneKeyStore: " +
                                       asSigned(0xe00002e2) + "\n"));

    writeState();
    EXPECT_NE(zorm_get_client_connection(), 0u);
    // Selector 0 is recorded once for each open: the refused attempt and the successful one.
    EXPECT_EQ(service->script().requests(0).size(), 2u);
}

TEST_F(ConnectionTest, AnOpenConnectionIsKeptForLaterCommands) {
    writeState();
    const std::uint32_t first = zorm_get_client_connection();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(zorm_fv_check_owner(nullptr), ZORM_SUCCESS);
    EXPECT_EQ(zorm_fv_check_owner(nullptr), ZORM_SUCCESS);
    EXPECT_EQ(zorm_get_client_connection(), first);
    // Two handle requests and two commands share one open.
    EXPECT_EQ(service->script().requests(0).size(), 1u);
    EXPECT_EQ(registry().openConnectionCount(), 1u);
}

TEST_F(ConnectionTest, ConcurrentFirstCommandsOpenOnce) {
    registry().removeAll();
    // With the registry emptied and an empty path, this service can only be found by its class
    // name.
    auto counting = std::make_shared<CountingService>("CorvaneKeyStore", "", 0);
    registry().addService(counting);
    constexpr int kThreads = 8;
    // Holds every thread until all eight have started, so their first calls compete.
    std::latch start(kThreads);
    std::vector<std::uint32_t> handles(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread writes only its own element, and the reads come after the joins, so no
            // lock is needed.
            handles[i] = zorm_get_client_connection();
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counting->opens.load(), 1);
    for (auto h : handles) EXPECT_EQ(h, handles[0]);
    // The loop above would also pass if every handle were 0.
    EXPECT_NE(handles[0], 0u);
}

TEST_F(ConnectionTest, ConcurrentFailingOpensRunOneAfterTheOther) {
    registry().removeAll();
    auto refusing = std::make_shared<CountingService>("CorvaneKeyStore", "", 0xe00002c1);
    registry().addService(refusing);
    platform::log::Capture capture;
    constexpr int kThreads = 6;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            EXPECT_EQ(zorm_get_client_connection(), 0u);
        });
    }
    for (auto& t : threads) t.join();
    // A failure leaves no handle to share, so each of the six threads makes its own attempt.
    EXPECT_EQ(refusing->opens.load(), kThreads);
    // A maximum of 1 shows that no two attempts overlapped.
    EXPECT_EQ(refusing->maxRunning.load(), 1);
}

TEST_F(ConnectionTest, TestServiceHasItsOwnHandle) {
    writeState();
    auto testService = std::make_shared<platform::keystore::KeyStoreService>("CorvaneKeyStoreTest");
    testService->script().setCapturing(true);
    registry().addService(testService);

    const std::uint32_t test = zorm_get_test_connection();
    ASSERT_NE(test, 0u);
    // Must be checked before the client connection is requested, as that call opens the store.
    EXPECT_EQ(service->script().requests(0).size(), 0u) << "opening the test service opened the store";
    const std::uint32_t client = zorm_get_client_connection();
    ASSERT_NE(client, 0u);
    EXPECT_NE(client, test);
    EXPECT_EQ(testService->script().requests(0).size(), 1u);
    // Opening the store has not replaced the test handle.
    EXPECT_EQ(zorm_get_test_connection(), test);
}

TEST(ZormResultTest, StatusesBecomeResultCodes) {
    // Statuses without an entry pass through as their 32-bit pattern: -39 becomes 0xffffffd9 and 5
    // stays 5. The results for -10, -19, -24 and -38 carry the number in the low byte, as 19 is
    // 0x13.
    const std::vector<std::pair<std::int32_t, std::uint32_t>> table = {
        {0, 0},           {-1, 0xe00002bc}, {-3, 0xe00002f0}, {-10, 0xe007c00a}, {-11, 0xe00002c2},
        {-12, 0xe00002e6}, {-17, 0xe00002bd}, {-19, 0xe007c013}, {-24, 0xe007c018}, {-26, 0xe00002ca},
        {-32, 0xe007c01a}, {-38, 0xe007c026}, {-39, 0xffffffd9}, {5, 5},
    };
    for (const auto& [status, result] : table) EXPECT_EQ(zorm_status_to_result(status), result) << status;
}

TEST(ZormLogTest, LinesUseTheLibrarysForm) {
    ::testing::internal::CaptureStdout();
    zorm_log_unpack_failed("zorm_test_unpack", 12);
    zorm_log_connection_failed("zorm_x", 3);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "zorm:pid:-1,:zorm_test_unpack:12: unpack data failed\n"
              "zorm:pid:-1,:zorm_x:3: zorm connection failed\n");
    // The caller's name and number go inside the parentheses, while REQUIRE_func:1029 is fixed
    // text. This line ends in two newlines, the others in one.
    EXPECT_EQ(zorm::requireLine("aeskeywrap", 171),
              "zorm:pid:-1,:REQUIRE_func:1029: failed REQUIRE condition (aeskeywrap:171)\n\n");
}

TEST(ZormLogDeathTest, RequireReturnsOddConditionsAndAbortsOnEvenOnes) {
    EXPECT_EQ(REQUIRE_func(1, 1, "x"), 1u);
    // The condition is returned as given, 3 and not 1. Only its lowest bit decides, which is why 2
    // aborts below although it is non-zero.
    EXPECT_EQ(REQUIRE_func(3, 1, "x"), 3u);
    // The threadsafe style runs the test binary afresh for each death check instead of continuing
    // in a plain fork, which matters when threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(REQUIRE_func(0, 7, "here"), "");
    EXPECT_DEATH(REQUIRE_func(2, 7, "here"), "");
}

}  // namespace
}  // namespace keystore_test
