// The framework's progress client over the stand-in on a private bus: the
// engine's events reach the listener in the panes' terms (progress, the
// source going away and coming back, the access point with its password
// asked for as a secret, the completion's errors and warnings with their
// codes), and the progress calls (acknowledge, incompatible applications,
// the pairing switch, the engine-done test) answer from the service.

#include "MigrationFixture.h"
#include "PrivateBus.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/log/Log.h"
#include "platform/migration/MigrationProgressClient.h"
#include "platform/migration/MigrationServiceClient.h"
#include "platform/services/migration/MigrationService.h"
#include "platform/services/migration/MigrationTransferHooks.h"
#include "support/RunLoopPump.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using namespace platform;
using namespace migration_testing;
using platform::migration::MigrationProgressClient;
using platform::migration::MigrationProgressListener;
using platform::migration::MigrationServiceClient;
using platform::services::migration::MigrationService;

constexpr const char* kAccessPointPassword = "direct-link-pass-42";

// What the listener heard, in order, as short lines.
struct Heard : MigrationProgressListener {
    void add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return lines;
    }
    bool has(const std::string& line) {
        auto list = all();
        return std::find(list.begin(), list.end(), line) != list.end();
    }
    void engineProgressUpdate(const Value& update) override {
        const Value* phase = update.find(platform::migration::kProgressCurrentPhase);
        add("progress phase " + (phase ? phase->description() : std::string("-")));
        std::lock_guard lock(mutex);
        lastUpdate = update;
    }
    void engineStateChanged(std::uint64_t state) override { add("state " + std::to_string(state)); }
    void migrationRequestCompletedState(std::uint64_t state, std::uint64_t to, const Value& list) override {
        {
            std::lock_guard lock(mutex);
            findings = list;
        }
        add("completed " + std::to_string(state) + " -> " + std::to_string(to));
    }
    void reconnecting(bool on) override { add(on ? "reconnecting" : "reconnected"); }
    void attemptingWirelessNetworkSwitch(bool attempting, bool manual) override {
        add(std::string("switch ") + (attempting ? "on" : "off") + (manual ? " manual" : ""));
    }
    void wirelessAccessPointCreated(const std::string& name, const Secret& password) override {
        add("access point " + name + " " + std::string(password.reveal()));
    }
    void allEstablishedConnectionsChanged(const Value&) override { add("connections"); }
    void sourceSystemChanged() override { add("source"); }
    void daemonConnectionLost() override { add("lost"); }

    std::mutex mutex;
    std::vector<std::string> lines;
    Value lastUpdate;
    Value findings;
};

class MigrationProgressClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.running()); }
    void serve() {
        service = std::make_unique<MigrationService>(MigrationService::Options{{::getuid()}});
        Error error;
        ASSERT_TRUE(service->start(bus.address(), &error)) << error.description();
        progress = MigrationProgressClient::make(heard, bus.address());
        auto attached = std::make_shared<std::promise<void>>();
        progress->start([attached] { attached->set_value(); });
        ASSERT_EQ(attached->get_future().wait_for(20s), std::future_status::ready);
    }
    void migrate() {
        submitter = MigrationServiceClient::make({}, bus.address());
        auto refusal = await<std::optional<Error>>(
            [&](auto done) { submitter->submitRequest(MigrationMachine::request({"ada"}), done); });
        ASSERT_FALSE(refusal);
        ASSERT_TRUE(testing_support::pumpUntil(
            [&] {
                for (const auto& line : heard->all())
                    if (line.rfind("completed", 0) == 0) return true;
                return false;
            },
            20s));
    }
    // Submits, waits until the attached client hears `told`, then attaches
    // a second client, which must be told it again.
    void attachLate(const std::string& told) {
        serve();
        submitter = MigrationServiceClient::make({}, bus.address());
        auto refusal = await<std::optional<Error>>(
            [&](auto done) { submitter->submitRequest(MigrationMachine::request({"ada"}), done); });
        ASSERT_FALSE(refusal);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return heard->has(told); }, 20s)) << "the first client hears it";
        auto late = std::make_shared<Heard>();
        auto client = MigrationProgressClient::make(late, bus.address());
        auto attached = std::make_shared<std::promise<void>>();
        client->start([attached] { attached->set_value(); });
        ASSERT_EQ(attached->get_future().wait_for(20s), std::future_status::ready);
        EXPECT_TRUE(testing_support::pumpUntil([&] { return late->has(told); }, 20s))
            << "told again when attaching";
        EXPECT_EQ(client->requestState(), 1u);
        EXPECT_TRUE(await<bool>([&](auto done) { submitter->cancel(done); }));
        EXPECT_TRUE(testing_support::pumpUntil([&] { return heard->has("completed 1 -> 5"); }, 20s));
        client->tearDown();
    }
    // The errors-and-warnings list as "code text" lines ("string text" for plain strings).
    std::vector<std::string> findings() {
        std::vector<std::string> out;
        std::lock_guard lock(heard->mutex);
        for (const Value& item : *heard->findings.arrayValue()) {
            if (item.stringValue()) {
                out.push_back("string " + *item.stringValue());
                continue;
            }
            const Value* info = item.find("UserInfo");
            const Value* text = info ? info->find(kErrorLocalizedDescriptionKey) : nullptr;
            out.push_back(std::to_string(wholeNumber(*item.find("Code")).value_or(-1)) + " " +
                          (text && text->stringValue() ? *text->stringValue() : std::string()));
        }
        return out;
    }

    log::Capture log;
    MigrationMachine machine;
    ipc_testing::PrivateBus bus;
    std::unique_ptr<MigrationService> service;
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    std::shared_ptr<MigrationProgressClient> progress;
    std::shared_ptr<MigrationServiceClient> submitter;
};

TEST_F(MigrationProgressClientTest, ATransferIsHeardInThePanesTermsWithItsFindingsCoded) {
    machine.writeSources(Value::dictionary({{"Warnings", Value::array({"Some fonts were left behind."})},
                                            {"Errors", Value::array({"A mailbox could not be read."})},
                                            {"OutOfSpace", true},
                                            {"DiskEncryptionWarning", true}}));
    serve();
    EXPECT_EQ(progress->requestState(), 0u);
    migrate();

    auto lines = heard->all();
    EXPECT_TRUE(heard->has("progress phase 1")) << "making the users is the pathing phase";
    EXPECT_TRUE(heard->has("progress phase 2"));
    EXPECT_TRUE(heard->has("source")) << "the source system is learnt when the request starts";
    EXPECT_TRUE(heard->has("completed 1 -> 4"));
    ASSERT_TRUE(progress->sourceSystem());
    EXPECT_EQ(*progress->sourceSystem()->find("Name"), Value(kSource));
    EXPECT_EQ(progress->effectiveConnectionMethod(), 1u) << "a network source is reached over Wi-Fi";
    EXPECT_EQ(progress->requestState(), 4u);
    {
        std::lock_guard lock(heard->mutex);
        EXPECT_EQ(wholeNumber(*heard->lastUpdate.find("CompletedItems")).value_or(0), machine.files - 1)
            << "ada's files";
    }
    EXPECT_EQ(findings(), (std::vector<std::string>{"string A mailbox could not be read.",
                                                    "2 Some fonts were left behind.",
                                                    "5 This computer ran out of space.",
                                                    "6 Disk encryption should be turned on again."}));

    // The engine-done test reads the kept outcome.
    auto done = await<std::pair<bool, std::uint32_t>>([&](auto answer) {
        progress->isEngineDone([answer](bool ended, std::uint32_t state, Value) { answer({ended, state}); });
    });
    EXPECT_EQ(done, std::make_pair(true, 4u));
}

TEST_F(MigrationProgressClientTest, TheSourceGoingAwayAndTheDirectAccessPointReachTheListener) {
    machine.addManyFiles("ada", 40);
    machine.writeSources(Value::dictionary({{"SourceDisappearsAfterFiles", 5},
                                            {"AccessPointName", "Ada-Direct"},
                                            {"AccessPointPassword", kAccessPointPassword},
                                            {"ManualAccessPoint", true}}));
    serve();
    migrate();
    auto lines = heard->all();
    auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    EXPECT_LT(at("switch on manual"), static_cast<long>(lines.size()));
    EXPECT_TRUE(heard->has(std::string("access point Ada-Direct ") + kAccessPointPassword))
        << "the password comes as a secret from its own call";
    const auto missing = at("state 2");
    ASSERT_LT(missing, static_cast<long>(lines.size())) << "the source went away: engine state 2";
    EXPECT_NE(std::find(lines.begin() + missing, lines.end(), "state 1"), lines.end()) << "and came back";
    EXPECT_TRUE(heard->has("completed 1 -> 4")) << "the source came back";
    for (const auto& line : log.texts()) EXPECT_EQ(line.find(kAccessPointPassword), std::string::npos) << line;
}

TEST_F(MigrationProgressClientTest, APacedTransferWhoseSourceStaysAwayEndsAtOnceWhenCancelled) {
    machine.addManyFiles("ada", 10);
    // Every wait of the hooks is far longer than the test's bounds: only the
    // cancel can end them.
    machine.writeSources(Value::dictionary(
        {{"SecondsPerFile", 600}, {"SourceDisappearsAfterFiles", 1}, {"SourceAwaySeconds", 600.0}}));
    serve();
    submitter = MigrationServiceClient::make({}, bus.address());
    auto refusal = await<std::optional<Error>>(
        [&](auto done) { submitter->submitRequest(MigrationMachine::request({"ada"}), done); });
    ASSERT_FALSE(refusal);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return heard->has("state 2"); }, 20s)) << "the source went away";
    EXPECT_TRUE(await<bool>([&](auto done) { submitter->cancel(done); }));
    EXPECT_TRUE(testing_support::pumpUntil([&] { return heard->has("completed 1 -> 5"); }, 20s))
        << "the wait for the source ends with the cancel";
}

// The progress pane's client attaches after the request was submitted: a
// source that dropped in between must not go unseen. Every wait of the hooks
// is far longer than the test's bounds: the source is away while it runs.
TEST_F(MigrationProgressClientTest, AClientThatAttachesWhileTheSourceReconnectsIsToldSo) {
    machine.addManyFiles("ada", 4);
    machine.writeSources(
        Value::dictionary({{"SecondsPerFile", 600}, {"DisconnectAfterFiles", 1}, {"SourceAwaySeconds", 600.0}}));
    attachLate("reconnecting");
}

TEST_F(MigrationProgressClientTest, AClientThatAttachesWhileTheSourceIsMissingIsToldSo) {
    machine.addManyFiles("ada", 4);
    machine.writeSources(
        Value::dictionary({{"SecondsPerFile", 600}, {"SourceDisappearsAfterFiles", 1}, {"SourceAwaySeconds", 600.0}}));
    attachLate("state 2");
}

TEST(MigrationTransferHooksTest, TheAccessPointCanComeLaterAndTheWaitsAreRead) {
    using platform::services::migration::MigrationTransferHooks;
    auto hooks = MigrationTransferHooks::from(Value::dictionary({{"AccessPointName", "Ada-Direct"},
                                                                 {"ManualAccessPoint", true},
                                                                 {"AccessPointAfterFiles", 2},
                                                                 {"SecondsPerFile", 1.5},
                                                                 {"SourceAwaySeconds", 4}}));
    EXPECT_EQ(hooks.perFile, 1500ms);
    EXPECT_EQ(hooks.sourceAway, 4000ms);
    std::vector<std::string> sent;
    auto send = [&](const Value& event) { sent.push_back(event.find("Event")->description()); };
    hooks.started(send);
    EXPECT_TRUE(sent.empty()) << "not when the transfer starts";
    hooks.fileCopied(1, send);
    EXPECT_TRUE(sent.empty());
    hooks.fileCopied(2, send);
    EXPECT_EQ(sent.size(), 2u) << "the switch and the access point, after the second file";
    for (const Value& bad : {Value(std::int64_t{-3}), Value("soon"), Value(std::int64_t{86400})}) {
        SCOPED_TRACE(bad.description());
        auto odd = MigrationTransferHooks::from(Value::dictionary({{"SecondsPerFile", bad}}));
        EXPECT_EQ(odd.perFile, 0ms) << "no pace from a value that is not a sensible span";
    }
}

TEST_F(MigrationProgressClientTest, TheProgressCallsAnswerFromTheService) {
    machine.writeSources(Value::dictionary({{"QuarantinedApplications", Value::array({"OldTool", "Legacy Mail"})}}));
    serve();
    EXPECT_TRUE(await<Array>([&](auto done) { progress->incompatibleApplications(done); }).empty())
        << "nothing is known before a request ended";
    EXPECT_FALSE(await<bool>([&](auto done) { progress->newPairingEnabled(done); }));
    migrate();
    auto applications = await<Array>([&](auto done) { progress->incompatibleApplications(done); });
    ASSERT_EQ(applications.size(), 2u);
    EXPECT_EQ(*applications[1].find("Application Name"), Value("Legacy Mail"));
    EXPECT_TRUE(await<bool>([&](auto done) { progress->removeAbandonedBackups(done); }));
    EXPECT_TRUE(await<bool>([&](auto done) { progress->acknowledgeCompletion(done); }));
    auto idle = await<std::pair<bool, std::uint32_t>>([&](auto answer) {
        progress->isEngineDone([answer](bool ended, std::uint32_t state, Value) { answer({ended, state}); });
    });
    EXPECT_EQ(idle, std::make_pair(false, 0u)) << "an acknowledged request leaves the engine idle";

    // The pairing switch is the migration file's.
    auto contents = machine.root.read("/var/lib/arvenel/services/migration.plist");
    machine.root.write("/var/lib/arvenel/services/migration.plist",
                       contents.replace(contents.find("<key>Hooks</key>"), 0, "<key>NewPairing</key><true/>"));
    ::chmod((machine.root / "var/lib/arvenel/services/migration.plist").c_str(), 0600);
    EXPECT_TRUE(await<bool>([&](auto done) { progress->newPairingEnabled(done); }));
}

TEST_F(MigrationProgressClientTest, ATransferSilentForTwoMinutesReadsAsReconnectingUntilItsNextEvent) {
    auto clock = std::make_shared<ManualClock>();
    Clock::install(clock);
    log::Capture capture;
    machine.addManyFiles("ada", 10);
    machine.writeSources(Value::dictionary({{"StallAfterFiles", 2}}));
    serve();
    submitter = MigrationServiceClient::make({}, bus.address());
    auto refusal = await<std::optional<Error>>(
        [&](auto done) { submitter->submitRequest(MigrationMachine::request({"ada"}), done); });
    ASSERT_FALSE(refusal);
    // The silence is counted from the engine's last event, so the clock moves
    // only once the engine has said all it will before falling silent.
    ASSERT_TRUE(testing_support::pumpUntil(
        [&] { return capture.contains("The migration framework falls silent after 2 files, as its file asks"); }, 20s));
    // Attaching again answers on the client's own queue behind any event still
    // on its way, so the silence is counted from here.
    auto settled = std::make_shared<std::promise<void>>();
    progress->start([settled] { settled->set_value(); });
    ASSERT_EQ(settled->get_future().wait_for(20s), std::future_status::ready);
    ASSERT_TRUE(testing_support::pumpUntil(
        [&] {
            auto lines = heard->all();
            return std::count(lines.begin(), lines.end(), "state 1") >= 2;
        },
        20s));
    EXPECT_EQ(progress->requestState(), 1u);
    clock->advance(MigrationProgressClient::kSilenceBound - 1s);
    EXPECT_FALSE(testing_support::pumpUntil([&] { return heard->has("reconnecting"); }, 300ms));
    clock->advance(1s);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return heard->has("reconnecting"); }, 20s));
    // The framework speaks again: the reconnecting state ends.
    EXPECT_TRUE(await<bool>([&](auto done) { submitter->cancel(done); }));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return heard->has("reconnected"); }, 20s));
    EXPECT_TRUE(testing_support::pumpUntil([&] { return heard->has("completed 1 -> 5"); }, 20s));
    Clock::install(nullptr);
}

}  // namespace
