// The framework's progress client over the stand-in on a private bus: the
// engine's events reach the listener in the panes' terms (progress, the
// source going away and coming back, the access point with its password
// asked for as a secret, the completion's errors and warnings with their
// codes), and the progress calls (acknowledge, incompatible applications,
// the pairing switch, the engine-done test) answer from the service. A state
// answer that crosses the events on the bus moves nothing the events told.

#include "MigrationFixture.h"
#include "PrivateBus.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/ipc/ExportedInterface.h"
#include "platform/ipc/ServiceListener.h"
#include "platform/log/Log.h"
#include "platform/migration/MigrationBusNames.h"
#include "platform/migration/MigrationProgressClient.h"
#include "platform/migration/MigrationServiceClient.h"
#include "platform/migration/MigrationStates.h"
#include "platform/services/migration/MigrationService.h"
#include "platform/services/migration/MigrationTransferHooks.h"
#include "support/RunLoopPump.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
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
    // Whether the completion was heard, whatever the states it named.
    bool completed() {
        auto list = all();
        return std::any_of(list.begin(), list.end(),
                           [](const std::string& line) { return line.rfind("completed", 0) == 0; });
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
        ASSERT_TRUE(testing_support::pumpUntil([&] { return heard->completed(); }, 20s));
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
    // Learnt from an answer of its own (the sources), which the completion does not wait for.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return heard->has("source"); }, 20s))
        << "the source system is learnt when the request starts";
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
    // The password is asked for by a call of its own once the access point is
    // told, and is given only while the transfer runs: the transfer is paced
    // (40 files in about two seconds) so that a loaded machine still asks in time.
    machine.writeSources(Value::dictionary({{"SourceDisappearsAfterFiles", 5},
                                            {"AccessPointName", "Ada-Direct"},
                                            {"AccessPointPassword", kAccessPointPassword},
                                            {"ManualAccessPoint", true},
                                            {"SecondsPerFile", 0.05}}));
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

// A framework whose state answers and events the test puts in order: a
// question of the state waits until the test answers it, and the answers and
// the events go out on its one connection, so the client gets them in that
// order.
class ScriptedFramework {
public:
    explicit ScriptedFramework(const std::string& busAddress) {
        using namespace platform::migration;
        using ipc::CallContext;
        using ipc::In;
        using ipc::Out;
        using ipc::Reply;
        auto interface = std::make_shared<ipc::ExportedInterface>(kMigrationInterfaceName);
        for (const char* member : {kAttachMember, kProgressStateMember})
            interface->on(member, In<>{}, Out<Value>{}, [this](const CallContext& caller, Reply<Value> reply) {
                std::lock_guard lock(mutex_);
                client_ = caller.sender;
                questions_.push_back(std::move(reply));
                asked_.notify_all();
            });
        interface->on(kSystemsMember, In<>{}, Out<Value>{}, [](const CallContext&, Reply<Value> reply) {
            reply(Value::array({Value::dictionary({{"Name", kSource}, {"Network", true}})}));
        });
        Error error;
        listener_ = ipc::ServiceListener::make({kMigrationServiceName, kMigrationObjectPath, busAddress, nullptr}, interface,
                                               [](const CallContext&) { return true; }, &error);
        EXPECT_TRUE(listener_) << error.description();
        if (listener_) listener_->resume();
    }

    // Answers the oldest question of the state not yet answered, once it is asked (bounded).
    bool answer(const Value& state) {
        std::unique_lock lock(mutex_);
        if (!asked_.wait_for(lock, 20s, [&] { return !questions_.empty(); })) return false;
        auto reply = std::move(questions_.front());
        questions_.pop_front();
        lock.unlock();
        reply(state);
        return true;
    }
    // Tells the client an event; true once the client took it (bounded).
    bool tell(const Value& event) {
        std::string client;
        {
            std::lock_guard lock(mutex_);
            client = client_;
        }
        auto taken = std::make_shared<std::promise<bool>>();
        auto outcome = taken->get_future();
        listener_->callPeer(client, platform::migration::kListenerObjectPath, platform::migration::kListenerInterfaceName,
                            ipc::Call{platform::migration::kMigrationEventMember, {event}, {}, 20s},
                            [taken](ipc::Arguments) { taken->set_value(true); },
                            [taken](const Error&) { taken->set_value(false); });
        return outcome.wait_for(25s) == std::future_status::ready && outcome.get();
    }

private:
    std::mutex mutex_;
    std::condition_variable asked_;
    std::deque<ipc::Reply<Value>> questions_;
    std::string client_;
    std::unique_ptr<ipc::ServiceListener> listener_;
};

// The client asks the state again when a request starts; the framework reads
// it on one thread while the engine ends the request on another, so the
// answer and the completion event can reach the client either way round.
// Neither order changes what the completion tells (the state the request had)
// or the state the client reads after it.
TEST_F(MigrationProgressClientTest, AStateAnswerThatCrossesTheCompletionMovesNothingTheEventsTold) {
    using platform::migration::MigrationEngineState;
    using platform::migration::MigrationRequestState;
    auto state = [](MigrationEngineState engine) {
        return Value::dictionary({{"EngineState", static_cast<std::int64_t>(engine)},
                                  {"RequestState", static_cast<std::int64_t>(platform::migration::requestStateFor(engine))},
                                  {"RequestType", 1},
                                  {"SourceName", kSource}});
    };
    const Value started = Value::dictionary({{"Event", platform::migration::kEventStateChanged},
                                             {"EngineState", static_cast<std::int64_t>(MigrationEngineState::Preparing)},
                                             {"RequestState", static_cast<std::int64_t>(MigrationRequestState::Running)}});
    const Value completed = Value::dictionary({{"Event", platform::migration::kEventCompleted},
                                               {"RequestState", static_cast<std::int64_t>(MigrationRequestState::Succeeded)},
                                               {"Errors", Value::array({})},
                                               {"Warnings", Value::array({})}});
    struct Case {
        const char* what;
        Value answer;
        bool completionFirst;
    };
    const Case cases[] = {
        {"an answer read after the end, arriving before the completion", state(MigrationEngineState::Completed), false},
        {"an answer read before the end, arriving after the completion", state(MigrationEngineState::Transferring), true},
    };
    ScriptedFramework framework(bus.address());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto heard = std::make_shared<Heard>();
        auto client = MigrationProgressClient::make(heard, bus.address());
        auto attached = std::make_shared<std::promise<void>>();
        client->start([attached] { attached->set_value(); });
        ASSERT_TRUE(framework.answer(Value::dictionary({{"EngineState", 0}, {"RequestState", 0}})));
        ASSERT_EQ(attached->get_future().wait_for(20s), std::future_status::ready);

        ASSERT_TRUE(framework.tell(started));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return heard->has("state 1"); }, 20s));
        if (c.completionFirst) {
            ASSERT_TRUE(framework.tell(completed));
        }
        ASSERT_TRUE(framework.answer(c.answer)) << "the client asks the state again as the request starts";
        if (!c.completionFirst) {
            ASSERT_TRUE(framework.tell(completed));
        }
        // The answer names the source: the client learns it once it took the answer.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return heard->has("source"); }, 20s));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return heard->completed(); }, 20s));
        auto lines = heard->all();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "completed 1 -> 4"), 1) << ::testing::PrintToString(lines);
        EXPECT_EQ(client->requestState(), 4u);
        client->tearDown();
    }
}

// The silence of a transfer on the manual clock, with a scripted framework
// and a client of its own.
class MigrationSilenceTest : public MigrationProgressClientTest {
protected:
    MigrationSilenceTest() { Clock::install(clock); }
    ~MigrationSilenceTest() override {
        if (client) client->tearDown();
        Clock::install(nullptr);
    }
    // Attaches (again) and answers the attach with `state`; true once the client took it.
    bool attach(const Value& state) {
        auto attached = std::make_shared<std::promise<void>>();
        auto taken = attached->get_future();
        client->start([attached] { attached->set_value(); });
        return framework.answer(state) && taken.wait_for(20s) == std::future_status::ready;
    }
    static Value running() {
        using platform::migration::MigrationEngineState;
        using platform::migration::MigrationRequestState;
        return Value::dictionary({{"EngineState", static_cast<std::int64_t>(MigrationEngineState::Transferring)},
                                  {"RequestState", static_cast<std::int64_t>(MigrationRequestState::Running)},
                                  {"RequestType", 1},
                                  {"SourceName", kSource}});
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ScriptedFramework framework{bus.address()};
    std::shared_ptr<MigrationProgressClient> client = MigrationProgressClient::make(heard, bus.address());
};

// The silence is the transfer's, counted from its last event. The answers to
// the client's own questions of the state (asked again as a request starts,
// and by attaching) are the framework's: one that arrives late in the silence
// does not start the two minutes again.
TEST_F(MigrationSilenceTest, AStateAnswerArrivingLateInTheSilenceDoesNotStartItAgain) {
    using platform::migration::MigrationEngineState;
    using platform::migration::MigrationRequestState;
    ASSERT_TRUE(attach(Value::dictionary({{"EngineState", 0}, {"RequestState", 0}})));
    ASSERT_TRUE(framework.tell(Value::dictionary({{"Event", platform::migration::kEventStateChanged},
                                                  {"EngineState", static_cast<std::int64_t>(MigrationEngineState::Preparing)},
                                                  {"RequestState", static_cast<std::int64_t>(MigrationRequestState::Running)}})));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return heard->has("state 1"); }, 20s));

    // The question asked as the request started is answered only now.
    clock->advance(MigrationProgressClient::kSilenceBound - 1s);
    ASSERT_TRUE(framework.answer(running())) << "the client asks the state again as the request starts";
    // The source is learnt from that answer, on the client's queue behind
    // anything the clock handed it: the client took the answer, and the
    // silence was not yet told.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return heard->has("source"); }, 20s));
    ASSERT_TRUE(attach(running())) << "attaching again, late in the silence";
    EXPECT_FALSE(heard->has("reconnecting")) << ::testing::PrintToString(heard->all());

    clock->advance(1s);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return heard->has("reconnecting"); }, 20s))
        << "two minutes after the last event; heard " << ::testing::PrintToString(heard->all());
}

// A client that finds a transfer running when it attaches has heard nothing
// of it yet: the silence is counted from the attach, and the next event ends it.
TEST_F(MigrationSilenceTest, AClientThatFindsATransferRunningCountsItsSilenceFromTheAttach) {
    ASSERT_TRUE(attach(running()));
    EXPECT_EQ(client->requestState(), 1u);
    clock->advance(MigrationProgressClient::kSilenceBound);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return heard->has("reconnecting"); }, 20s));
    ASSERT_TRUE(framework.tell(Value::dictionary({{"Event", platform::migration::kEventProgress},
                                                  {"FilesCopied", 3},
                                                  {"TotalFiles", 10}})));
    EXPECT_TRUE(testing_support::pumpUntil([&] { return heard->has("reconnected"); }, 20s));
    auto lines = heard->all();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "reconnecting"), 1) << ::testing::PrintToString(lines);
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
    // on its way, so once it answered, the client heard the engine's last event.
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
