// The device-enrollment client against the platform services' stand-in on a
// private bus: the fetch waits for reachability, the preset password
// travels as a secret only, a file others may write is refused, start
// options are checked, a late configuration is held back on the process
// clock, and a service that never answers ends in a configuration error
// once its bound has passed.

#include "PrivateBus.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"

#include "platform/dispatch/Clock.h"
#include "platform/enrollment/EnrollmentBusNames.h"
#include "platform/enrollment/EnrollmentServiceClient.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/proximityenrollment/ProximityEnrollmentScriptClient.h"
#include "platform/services/platformd/EnrollmentInterface.h"
#include "platform/services/platformd/PlatformServices.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using namespace platform;
using namespace platform::enrollment;
using ipc::CallContext;
using ipc::In;
using ipc::Out;
using ipc::Reply;
using ipc_testing::PrivateBus;
using platform::services::platformd::EnrollmentInterface;
using platform::services::platformd::PlatformInterface;
using platform::services::platformd::PlatformServices;

// The tests start the service side on a private bus, point a client at its address and pump the
// run loop until a reply or notification has come in. The service reads its property lists from a
// temporary root, so a test writes or changes the file before the request that should see it. The
// client's two notifications are counted, and configuration() is read once the expected count is
// reached. A log capture shows refusals and that passwords stay out of the log. ManualClockTest
// adds a manual clock, on which the service's delays and the client's bounds run.
constexpr const char* kPresetPassword = "preset-pass-93";

// A vector of unique_ptr cannot be made from a braced list, because list elements are copied, so
// the one interface is moved in by hand.
std::vector<std::unique_ptr<PlatformInterface>> only(std::unique_ptr<PlatformInterface> interface) {
    std::vector<std::unique_ptr<PlatformInterface>> interfaces;
    interfaces.push_back(std::move(interface));
    return interfaces;
}

// Counts the client's two notifications.
struct Outcomes {
    // The callbacks hold this object's address, so it must stay in place while they are
    // registered. The atomic counters also make it impossible to copy.
    Outcomes() {
        received = NotificationCenter::defaultCenter().addObserver(kConfigurationReceivedNotification, nullptr,
                                                                  [this](const Notification&) { ++arrived; });
        failedToken = NotificationCenter::defaultCenter().addObserver(kConfigurationFailedNotification, nullptr,
                                                                     [this](const Notification&) { ++failed; });
    }
    std::atomic<int> arrived{0}, failed{0};
    // Declared after the counters, so the tokens are destroyed before the counters that the
    // callbacks raise.
    NotificationToken received, failedToken;
};

class EnrollmentServiceTest : public ::testing::Test {
protected:
    // A failed ASSERT in here leaves only this helper and not the calling test, which goes on to
    // its own checks.
    void serve(std::unique_ptr<PlatformInterface> interface) {
        ASSERT_TRUE(bus.running());
        services = std::make_unique<PlatformServices>(only(std::move(interface)));
        Error error;
        ASSERT_TRUE(services->start(bus.address(), &error)) << error.description();
    }
    // Can be called again while the service runs: the file is read for a request and not once at
    // start, so the next fetch sees the new contents.
    void writeFile(const Value& contents, mode_t mode = 0600) {
        auto path = root.write("/var/lib/arvenel/services/enrollment.plist", plist::serialize(contents));
        // Set explicitly, because the mode a new file gets depends on the process's umask, and the
        // service decides by the group and other write bits.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    // The registration value is 1 while the client's default is 0, so a test can tell fetched
    // facts from defaults. The preset password lies inside the setup information, from which the
    // service has to take it out.
    static Value managed() {
        return Value::dictionary(
            {{"Managed", true},
             {"RegisteredForZelt", 1},
             {"CloudConfiguration",
              Value::dictionary({{"Region", "DE"}, {"SkipSetupItems", Value::array({"Appearance", "TOS"})}})},
             {"SetupInformation", Value::dictionary({{"PrimaryAccountUserName", "ada"},
                                                     {kPrimaryAccountPasswordKey, kPresetPassword}})},
             {"BootstrapToken", "token-secret-1"}});
    }

    // Members are destroyed in reverse order, so the services go before the bus they are connected
    // to and the root they read from.
    testing_support::TempRoot root;
    PrivateBus bus;
    std::unique_ptr<PlatformServices> services;
    log::Capture log;
    Outcomes outcomes;
};

TEST_F(EnrollmentServiceTest, FirstBootFetchesOnceTheNetworkIsAvailableAndKeepsThePasswordASecret) {
    writeFile(managed());
    serve(std::make_unique<EnrollmentInterface>());
    auto client = EnrollmentServiceClient::make(bus.address());
    // Asks for the device facts at once but leaves the configuration fetch until the network is
    // reported.
    client->startForFirstBoot();
    std::atomic<int> factsKnown{0};
    client->whenDeviceFactsKnown([&] { ++factsKnown; });
    ASSERT_TRUE(testing_support::pumpUntil([&] { return factsKnown == 1; }));
    EXPECT_TRUE(client->hasDeviceFacts());
    EXPECT_EQ(client->deviceFacts().registeredForZelt, 1);
    // The facts are known by now, so the callback runs inside this call and the count is 2 without
    // any pumping.
    client->whenDeviceFactsKnown([&] { ++factsKnown; });
    EXPECT_EQ(factsKnown, 2) << "at once, once known";
    EXPECT_FALSE(client->configuration()->managed) << "nothing is fetched before the network is reported";
    client->networkBecameAvailable();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return outcomes.arrived == 1; }));
    auto configuration = client->configuration();
    EXPECT_TRUE(configuration->managed);
    EXPECT_EQ(*configuration->cloudConfiguration->find("Region"), Value("DE"));
    // The array of items to skip becomes an ordered set, so the order in the file does not matter.
    EXPECT_EQ(configuration->skipKeys, (std::set<std::string, std::less<>>{"Appearance", "TOS"}));
    ASSERT_TRUE(configuration->primaryAccountPassword);
    EXPECT_EQ(configuration->primaryAccountPassword->reveal(), kPresetPassword);
    // The password must be cut out of the record and not just copied beside it; the user name next
    // to it stays.
    EXPECT_EQ(configuration->setupInformation->find(kPrimaryAccountPasswordKey), nullptr);
    EXPECT_EQ(*configuration->setupInformation->find("PrimaryAccountUserName"), Value("ada"));
    client->networkBecameAvailable();
    // Both counters are added, so a second outcome of either kind would show.
    EXPECT_EQ(outcomes.arrived + outcomes.failed, 1) << "fetched once per process";
    for (const auto& text : log.texts()) EXPECT_EQ(text.find(kPresetPassword), std::string::npos) << text;
}

TEST_F(EnrollmentServiceTest, AFileOthersMayWriteIsRefusedAndAMissingOneIsAnUnmanagedMachine) {
    // The contents are valid and readable, so only the write bits for group and others can cause
    // the refusal.
    writeFile(managed(), 0666);
    serve(std::make_unique<EnrollmentInterface>());
    auto client = EnrollmentServiceClient::make(bus.address());
    // A per-user run fetches straight away, with no need for networkBecameAvailable().
    client->startForPerUserRun(Value());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return outcomes.failed == 1; }));
    EXPECT_TRUE(client->configuration()->configurationError);
    EXPECT_FALSE(client->configuration()->managed);
    EXPECT_FALSE(client->configuration()->primaryAccountPassword);
    EXPECT_TRUE(log.contains("Refusing the enrollment file: it is writable by group or others"));

    // The same service goes on running. A missing file counts as an answer, received and
    // unmanaged, while a refused file counts as a failure.
    std::filesystem::remove(root / "/var/lib/arvenel/services/enrollment.plist");
    // A new client is needed, because the first one has already done its one fetch.
    auto unmanaged = EnrollmentServiceClient::make(bus.address());
    unmanaged->startForPerUserRun(Value());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return outcomes.arrived == 1; }));
    EXPECT_FALSE(unmanaged->configuration()->managed);
    EXPECT_FALSE(unmanaged->configuration()->configurationError);
}

TEST_F(EnrollmentServiceTest, TheStartOptionsAreChecked) {
    // A null value means that no options were given and is accepted.
    EXPECT_TRUE(EnrollmentInterface::validStartOptions(Value()));
    EXPECT_TRUE(EnrollmentInterface::validStartOptions(Value::dictionary({{kStartOptionEnrollmentReminder, true}})));
    // The option must be a boolean: the integer 1 is refused and not read as true.
    EXPECT_FALSE(EnrollmentInterface::validStartOptions(Value::dictionary({{kStartOptionEnrollmentReminder, 1}})));
    EXPECT_FALSE(EnrollmentInterface::validStartOptions(Value::dictionary({{"Other", true}})));
    EXPECT_FALSE(EnrollmentInterface::validStartOptions(Value("options")));
    EXPECT_TRUE(EnrollmentInterface::validTokenOptions(Value::dictionary({{"SkipLocalPolicyUpdate", true}, {"Reason", "x"}})));
    // Text values have a length limit: the one-letter reason above passes and 300 characters do
    // not.
    EXPECT_FALSE(EnrollmentInterface::validTokenOptions(Value::dictionary({{"Reason", std::string(300, 'x')}})));

    writeFile(managed());
    serve(std::make_unique<EnrollmentInterface>());
    auto client = EnrollmentServiceClient::make(bus.address());
    // The file on disk is a valid managed one, so the failure can come only from the unknown
    // option.
    client->startForPerUserRun(Value::dictionary({{"Unknown", true}}));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return outcomes.failed == 1; }));
    EXPECT_FALSE(client->configuration()->managed);
}

// The remote-management screens travel with the configuration; going on
// from one records the enrollment, once per call, only for phases 1 and 2,
// and a machine whose enrollment fails records nothing and answers false.
TEST_F(EnrollmentServiceTest, TheScreensTravelWithTheConfigurationAndCompletingTheEnrollmentIsRecorded) {
    Value machine = managed();
    machine.dictionaryValue()->insert_or_assign("ShowRemoteManagementPane", true);
    // Screens are keyed by the phase number written as text, so "1" is what welcomeScreen(1)
    // finds.
    machine.dictionaryValue()->insert_or_assign(
        kRemoteManagementScreensKey, Value::dictionary({{"1", Value::dictionary({{"Title", "Welcome to Corvane"}})}}));
    writeFile(machine);
    serve(std::make_unique<EnrollmentInterface>());
    auto client = EnrollmentServiceClient::make(bus.address());
    client->startForPerUserRun(Value());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return outcomes.arrived == 1; }));
    EXPECT_EQ(client->welcomeScreen(1).title, "Welcome to Corvane");
    EXPECT_TRUE(client->flowItemNeedsToRunForPhase(1));
    // The file has no screen for phase 2, so that phase has nothing to show.
    EXPECT_FALSE(client->flowItemNeedsToRunForPhase(2));

    struct Case {
        int phase;
        bool fails;
        bool expected;
    };
    int answered = 0;
    // Phase 1 succeeds, phase 3 is out of range, and phase 2 is in range but fails on the machine.
    // The failing case has to come last, because the flag it writes stays in the file.
    for (const Case& c : {Case{1, false, true}, Case{3, false, false}, Case{2, true, false}}) {
        if (c.fails) {
            machine.dictionaryValue()->insert_or_assign("EnrollmentFails", true);
            writeFile(machine);
        }
        std::atomic<int> replies{0};
        // Starts as the opposite of the expected answer, so only a real reply can make the check
        // pass.
        std::atomic<bool> enrolled{!c.expected};
        client->completeEnrollment(c.phase, [&](bool ok) {
            enrolled = ok;
            // Raised after the answer is stored, so a count of 1 means that the answer can be
            // read.
            ++replies;
        });
        ASSERT_TRUE(testing_support::pumpUntil([&] { return replies == 1; })) << "phase " << c.phase;
        EXPECT_EQ(enrolled, c.expected) << "phase " << c.phase;
        ++answered;
    }
    EXPECT_EQ(answered, 3);
    // The action log holds only the completed enrollment: neither the refused phase 3 nor the
    // failed phase 2 may leave an entry.
    const std::string actions = root.read("/var/log/arvenel/actions.jsonl");
    EXPECT_NE(actions.find("\"action\":\"enrollment\""), std::string::npos) << actions;
    EXPECT_NE(actions.find("\"phase\":1"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("\"phase\":2"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("\"phase\":3"), std::string::npos) << actions;
}

// The nearby-device enrollment script is the service's to read: the program
// asks for it over the bus and gets the defaults when the file is missing or
// others may write it.
TEST_F(EnrollmentServiceTest, TheNearbyDeviceEnrollmentScriptIsServedFromTheServicesFile) {
    using platform::proximityenrollment::ProximityEnrollmentScript;
    using platform::proximityenrollment::ProximityEnrollmentScriptClient;
    serve(std::make_unique<EnrollmentInterface>());
    ProximityEnrollmentScriptClient client(bus.address());
    // Turns the asynchronous request into a blocking one: the callback stores the script, and the
    // pump runs until one reply is counted. The mutex guards both locals in whichever thread the
    // callback runs. Each call sends a new request, so the one client can get three different
    // answers as the file changes.
    auto ask = [&] {
        std::mutex mutex;
        std::optional<ProximityEnrollmentScript> answer;
        int replies = 0;
        client.requestScript([&](ProximityEnrollmentScript script) {
            std::lock_guard lock(mutex);
            answer = std::move(script);
            ++replies;
        });
        // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void and
        // this lambda returns the script.
        EXPECT_TRUE(testing_support::pumpUntil([&] {
            std::lock_guard lock(mutex);
            return replies == 1;
        }));
        std::lock_guard lock(mutex);
        // Without a reply the default script is returned, so the caller's checks still have
        // something to look at.
        return answer.value_or(ProximityEnrollmentScript{});
    };
    EXPECT_FALSE(ask().movesIntoEnrollment) << "no file: no nearby device enrols the machine";

    const auto path = root.write("/var/lib/arvenel/services/proximity-enrollment.plist",
                                 plist::serialize(Value::dictionary({{"MovesIntoEnrollment", true}, {"Title", "Join Acme"}})));
    // Others may read the file but not write it, so it is accepted. Mode 0666 further down differs
    // by the write bits alone and brings the defaults back.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const auto script = ask();
    EXPECT_TRUE(script.movesIntoEnrollment);
    EXPECT_EQ(script.title, "Join Acme");

    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    EXPECT_FALSE(ask().movesIntoEnrollment);
    EXPECT_TRUE(log.contains("Refusing the nearby-device enrollment file: it is writable by group or others"));
}

class ManualClockTest : public EnrollmentServiceTest {
protected:
    // Members are initialised before a constructor's body runs, so the clock exists here although
    // it is declared further down.
    ManualClockTest() { Clock::install(clock); }
    // A derived destructor runs before the base fixture's members are destroyed, so the test's
    // clock is uninstalled while the services still exist.
    ~ManualClockTest() override { Clock::install(nullptr); }
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

// The service holds a late configuration back; the client waits for it
// within its own bound, and a delay past that bound is a configuration error.
TEST_F(ManualClockTest, ALateConfigurationIsHeldBackByTheServiceWithinTheClientsBound) {
    Value late = managed();
    // The delay is in seconds of the process clock. It is an instruction to the service and must
    // not travel on to the client, as the last check of this half shows.
    late.dictionaryValue()->insert_or_assign("FetchDelay", 30);
    writeFile(late);
    serve(std::make_unique<EnrollmentInterface>());
    // The pump moves the clock on a second at a time while the request is
    // still on its way to the service; under load that took longer than the
    // usual bound's 120 turns, and the client gave up before the service
    // had even begun to hold its answer back. An hour leaves the request
    // time to arrive, and is still a bound the late answer comes within.
    auto client = EnrollmentServiceClient::make(bus.address(), std::chrono::hours(1));
    client->startForFirstBoot();
    // Taken before the network is reported, so the whole of the service's 30 s delay falls inside
    // the measured span.
    const TimePoint start = clock->now();
    client->networkBecameAvailable();
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        // Nothing else moves the manual clock, so without this step the service would hold its
        // answer for ever. It stops once the answer has arrived.
        if (outcomes.arrived == 0) clock->advance(1s);
        return outcomes.arrived == 1;
    }));
    // Only a lower limit can be checked, because the clock also moves while the request and the
    // answer travel.
    EXPECT_GE(clock->now() - start, std::chrono::duration_cast<Duration>(30s));
    EXPECT_TRUE(client->configuration()->managed);
    EXPECT_EQ(client->configuration()->cloudConfiguration->find("FetchDelay"), nullptr);

    late.dictionaryValue()->insert_or_assign("FetchDelay", 200);
    writeFile(late);
    // This client keeps the usual bound of 120 s, which is shorter than the 200 s delay, so it
    // gives up before the service answers.
    auto slow = EnrollmentServiceClient::make(bus.address());
    slow->startForPerUserRun(Value());
    const TimePoint asked = clock->now();
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        if (outcomes.failed == 0) clock->advance(1s);
        return outcomes.failed == 1;
    }));
    // Less than 200 s shows that the bound ended the wait and not the late answer.
    EXPECT_LT(clock->now() - asked, std::chrono::duration_cast<Duration>(200s));
    EXPECT_EQ(slow->configuration()->configurationError->code, kEnrollmentErrorTimedOut);
    EXPECT_FALSE(slow->configuration()->managed);
    clock->advance(100s);  // the service's answer goes out, after the client gave up on it
}

// An enrollment interface that takes every call and never answers.
class SilentEnrollment : public PlatformInterface {
public:
    SilentEnrollment() {
        // The reply is stored and not dropped, so the call stays open with no answer. The lock
        // guards the vector in whichever thread the bus calls this handler.
        interface_->on(kDeviceFactsMember, In<>{}, Out<Value>{}, [this](const CallContext&, Reply<Value> reply) {
            std::lock_guard lock(mutex_);
            facts_.push_back(std::move(reply));
        });
        // The answer has three parts: the record, an optional secret beside it and an optional
        // error.
        interface_->on(kFetchConfigurationSelector, In<Value>{}, Out<Value, std::optional<Secret>, std::optional<Error>>{},
                       [this](const CallContext&, Value, Reply<Value, std::optional<Secret>, std::optional<Error>> reply) {
                           std::lock_guard lock(mutex_);
                           fetches_.push_back(std::move(reply));
                       });
    }
    std::shared_ptr<const ipc::ExportedInterface> exported() const override { return interface_; }

private:
    std::shared_ptr<ipc::ExportedInterface> interface_ = std::make_shared<ipc::ExportedInterface>(kEnrollmentInterfaceName);
    std::mutex mutex_;
    std::vector<Reply<Value>> facts_;
    std::vector<Reply<Value, std::optional<Secret>, std::optional<Error>>> fetches_;
};

TEST_F(ManualClockTest, AServiceThatNeverAnswersEndsInAConfigurationErrorOnceItsBoundHasPassed) {
    serve(std::make_unique<SilentEnrollment>());
    auto client = EnrollmentServiceClient::make(bus.address());
    client->startForPerUserRun(Value());
    std::atomic<int> factsKnown{0};
    client->whenDeviceFactsKnown([&] { ++factsKnown; });
    // The facts are asked but not waited for: the defaults, at once.
    EXPECT_EQ(client->deviceFacts().registeredForZelt, 0);
    // Reading the defaults does not settle the question: the request is still open, and only its
    // answer or its bound makes the facts known.
    EXPECT_FALSE(client->hasDeviceFacts());
    // One second short of the 120 s bound, so neither the fetch nor the request for the facts may
    // have given up.
    clock->advance(119s);
    EXPECT_EQ(outcomes.failed, 0);
    EXPECT_EQ(factsKnown, 0);
    // Reaches 120 s exactly, which ends both requests: the fetch with an error and the facts with
    // their defaults.
    clock->advance(1s);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return outcomes.failed == 1 && factsKnown == 1; }));
    EXPECT_TRUE(client->hasDeviceFacts()) << "the defaults stand once the bound has passed";
    EXPECT_EQ(client->configuration()->configurationError->code, kEnrollmentErrorTimedOut);
    // Counted and not just searched for, so a time-out that is logged twice is noticed.
    std::size_t lines = 0;
    for (const auto& text : log.texts())
        if (text.find("did not answer the configuration fetch within 120 s") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1u);
    EXPECT_TRUE(log.contains("The device-enrollment client gave no device facts within 120 s; answering the defaults"));
    EXPECT_EQ(client->deviceFacts().registeredForZelt, 0);
    EXPECT_EQ(outcomes.arrived, 0);
}

}  // namespace

namespace {

// An account made by hand is told to the service, which records it with its
// UUID; anything but a UUID is refused before the stand-in is asked.
TEST_F(EnrollmentServiceTest, AnAccountMadeByHandIsRecordedByItsUUIDOnly) {
    serve(std::make_unique<EnrollmentInterface>());
    writeFile(managed());
    auto client = EnrollmentServiceClient::make(bus.address());
    // The malformed value goes first, and its refusal must not keep the valid one after it from
    // being recorded.
    client->recordManualAccountCreation("not-a-uuid");
    client->recordManualAccountCreation("5A1C0E5E-0000-4000-8000-000000000001");
    // The call takes no callback, so the test polls the action log until the record shows up.
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        return root.read("/var/log/arvenel/actions.jsonl").find("manualAccountCreation") != std::string::npos;
    }));
    const std::string actions = root.read("/var/log/arvenel/actions.jsonl");
    EXPECT_NE(actions.find("\"uuid\":\"5A1C0E5E-0000-4000-8000-000000000001\""), std::string::npos) << actions;
    EXPECT_EQ(actions.find("not-a-uuid"), std::string::npos) << actions;
    // Waited for separately, because the refusal may be logged later than the valid account is
    // recorded.
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        for (const auto& text : log.texts())
            if (text.rfind("The device-enrollment client did not record the account made by hand", 0) == 0) return true;
        return false;
    })) << "the refused UUID is logged";
}

}  // namespace

namespace {

// The management users' passwords come apart from the record, as secrets,
// one dictionary per user in order, and only to a trusted caller.
TEST_F(EnrollmentServiceTest, TheManagementUsersPasswordsTravelApartAsSecretsToTrustedCallersOnly) {
    // Only the second user gets a disk password, so a mix-up between the users or between the two
    // kinds of secret would show below.
    Value file = managed();
    (*file.dictionaryValue())["SetupInformation"] = Value::dictionary(
        {{"Users", Value::array({Value::dictionary({{"kUserName", "itadmin"}, {"kPassword", "it-admin-pass-31"}}),
                                 Value::dictionary({{"kUserName", "desk"}, {"kPassword", "front-desk-pass-52"},
                                                    {"kDiskPassword", "front-desk-pass-52"}})})}});
    writeFile(file);
    for (bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "trusted" : "another user");
        EnrollmentInterface::Options options;
        // The list holds just a user id that is not this process's own, so the test itself becomes
        // the untrusted caller.
        if (!trusted) options.trustedUids = {::geteuid() + 1};
        // The services of the pass before are taken down before new ones with other options are
        // built for the same bus.
        services.reset();
        serve(std::make_unique<EnrollmentInterface>(options));
        auto client = EnrollmentServiceClient::make(bus.address());
        // The counters run on through both passes, so the wait is for one more than before: 1 in
        // the first pass and 2 in the second.
        const int before = outcomes.arrived;
        client->startForPerUserRun(Value());
        ASSERT_TRUE(testing_support::pumpUntil([&] { return outcomes.arrived == before + 1; }));
        auto configuration = client->configuration();
        // Turned into text so that one search covers every nesting level. The user name shows that
        // the users are still there, and "pass" is part of each password in the file.
        const std::string record = plist::serialize(*configuration->setupInformation);
        EXPECT_NE(record.find("itadmin"), std::string::npos);
        EXPECT_EQ(record.find("pass"), std::string::npos) << "the record holds no password";
        if (!trusted) {
            // An untrusted caller still receives the configuration, without an error; only the
            // secrets are left out.
            EXPECT_TRUE(configuration->managementUserSecrets.empty());
            continue;
        }
        const auto& secrets = configuration->managementUserSecrets;
        ASSERT_EQ(secrets.size(), 2u);
        ASSERT_TRUE(secrets[0].secret("kPassword"));
        EXPECT_EQ(secrets[0].secret("kPassword")->reveal(), "it-admin-pass-31");
        // The first user has no disk password in the file, so the lookup must find nothing and not
        // fall back to another secret.
        EXPECT_FALSE(secrets[0].secret("kDiskPassword"));
        ASSERT_TRUE(secrets[1].secret("kDiskPassword"));
        EXPECT_EQ(secrets[1].secret("kDiskPassword")->reveal(), "front-desk-pass-52");
        // Whatever is not a secret stays in the record, so the entry that travels apart holds no
        // ordinary values.
        EXPECT_TRUE(secrets[1].values().empty()) << "secrets only, never values";
    }
    EXPECT_FALSE(log.contains("it-admin-pass-31"));
}

}  // namespace
