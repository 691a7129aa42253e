// The restart a finished transfer asks for, over the stand-in on a private
// bus: the request ends asking for it (request state 2 for the program);
// once the framework has prepared the restart the request no longer asks for
// one, and a client that attaches after it (setup started again) hears the
// request completed (request state 4) with its findings, until the
// completion is acknowledged. A request that asked for no restart is not
// told again to a client that attaches.

#include "MigrationFixture.h"
#include "PrivateBus.h"

#include "platform/migration/MigrationProgressClient.h"
#include "platform/migration/MigrationServiceClient.h"
#include "platform/migration/MigrationUtilityClient.h"
#include "platform/services/migration/MigrationService.h"
#include "platform/services/migration/MigrationStateStore.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace platform;
using namespace migration_testing;
using platform::migration::MigrationProgressClient;
using platform::migration::MigrationProgressListener;
using platform::migration::MigrationServiceClient;
using platform::migration::MigrationUtilityClient;
using platform::services::migration::MigrationService;
using platform::services::migration::MigrationStateStore;

struct Completions : MigrationProgressListener {
    void migrationRequestCompletedState(std::uint64_t, std::uint64_t to, const Value& list) override {
        std::lock_guard lock(mutex);
        reached.push_back(to);
        findings = list;
    }
    std::vector<std::uint64_t> seen() {
        std::lock_guard lock(mutex);
        return reached;
    }
    std::mutex mutex;
    std::vector<std::uint64_t> reached;
    Value findings;
};

bool eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class MigrationRestartTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.running()); }
    void serve(bool restartRequired) {
        machine.writeSources(Value::dictionary(
            {{"RestartRequired", restartRequired}, {"Warnings", Value::array({Value("A file was skipped")})}}));
        service = std::make_unique<MigrationService>(MigrationService::Options{{::getuid()}});
        Error error;
        ASSERT_TRUE(service->start(bus.address(), &error)) << error.description();
    }
    // A progress client as a run makes it; attached when this returns.
    std::shared_ptr<MigrationProgressClient> follow(const std::shared_ptr<Completions>& listener) {
        auto client = MigrationProgressClient::make(listener, bus.address());
        auto attached = std::make_shared<std::promise<void>>();
        client->start([attached] { attached->set_value(); });
        EXPECT_EQ(attached->get_future().wait_for(20s), std::future_status::ready);
        return client;
    }
    void migrate(const std::shared_ptr<Completions>& listener) {
        submitter = MigrationServiceClient::make({}, bus.address());
        auto refusal = await<std::optional<Error>>(
            [&](auto done) { submitter->submitRequest(MigrationMachine::request({"ada"}), done); });
        ASSERT_FALSE(refusal);
        ASSERT_TRUE(eventually([&] { return !listener->seen().empty(); }));
    }

    MigrationMachine machine;
    ipc_testing::PrivateBus bus;
    std::unique_ptr<MigrationService> service;
    std::shared_ptr<MigrationServiceClient> submitter;
};

TEST_F(MigrationRestartTest, AfterThePreparedRestartAClientThatAttachesHearsTheRequestCompleted) {
    serve(true);
    auto before = std::make_shared<Completions>();
    auto first = follow(before);
    migrate(before);
    EXPECT_EQ(before->seen(), std::vector<std::uint64_t>({2})) << "the request asks for a restart";

    auto unheard = std::make_shared<Completions>();
    auto early = follow(unheard);
    MigrationUtilityClient utility(bus.address());
    EXPECT_TRUE(await<bool>([&](auto done) { utility.prepareForRestart(done); }));
    EXPECT_TRUE(MigrationStateStore::load().restarted) << "kept for the service's next life";
    EXPECT_FALSE(MigrationStateStore::load().restartRequired);

    auto after = std::make_shared<Completions>();
    auto resumed = follow(after);
    ASSERT_TRUE(eventually([&] { return !after->seen().empty(); }));
    EXPECT_EQ(after->seen(), std::vector<std::uint64_t>({4})) << "completed, no restart asked for";
    {
        std::lock_guard lock(after->mutex);
        ASSERT_TRUE(after->findings.arrayValue());
        EXPECT_EQ(after->findings.arrayValue()->size(), 1u) << "the warning comes with it";
    }
    EXPECT_TRUE(unheard->seen().empty()) << "a client attached before the restart is not told again";
    const auto done = await<std::uint32_t>([&](auto answer) {
        resumed->isEngineDone([answer](bool, std::uint32_t state, Value) { answer(state); });
    });
    EXPECT_EQ(done, 4u);

    EXPECT_TRUE(await<bool>([&](auto answer) { resumed->acknowledgeCompletion(answer); }));
    auto later = std::make_shared<Completions>();
    auto idle = follow(later);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(later->seen().empty()) << "an acknowledged request is not told again";
}

TEST_F(MigrationRestartTest, ARequestThatAskedForNoRestartIsNotToldAgainToAClientThatAttaches) {
    serve(false);
    auto before = std::make_shared<Completions>();
    auto first = follow(before);
    migrate(before);
    EXPECT_EQ(before->seen(), std::vector<std::uint64_t>({4}));
    MigrationUtilityClient utility(bus.address());
    EXPECT_TRUE(await<bool>([&](auto done) { utility.prepareForRestart(done); }));
    EXPECT_FALSE(MigrationStateStore::load().restarted);
    auto after = std::make_shared<Completions>();
    auto late = follow(after);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(after->seen().empty());
}

}  // namespace
