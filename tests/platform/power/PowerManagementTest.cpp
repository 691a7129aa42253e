/*
 * Drives an in-process power service through the states a machine can be in. Facts, given directly
 * or read from power.plist, decide what the service offers; clients then create assertions on it
 * or register for power messages. Fired events queue their messages on the port of each
 * registration, where they wait until the test drains that port on its own thread. Sleep questions
 * carry ids that the receiving client must answer through its own connection. Tests that touch
 * power.plist create a TempRoot first, so that the path resolves under a temporary folder.
 */
#include "platform/power/PowerManagement.h"

#include "platform/foundation/PropertyList.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform::power;
using platform::Dictionary;
using platform::Value;

// Delivers every message queued on the connection's port, on this thread.
std::vector<PowerMessage> drain(SystemPowerConnection& connection) {
    std::vector<PowerMessage> received;
    // Queued behind what the service already sent, so every real message is handed over before the
    // marker closes the port. Without it nothing in this function would end the run.
    connection.port().push(PowerMessage{PowerMessageType::SystemWillPowerOn, 0});  // end marker
    connection.port().run([&](const PowerMessage& message) {
        // Closing from inside the handler ends the run, so a connection can be drained only once.
        // The check relies on service messages having a non-zero id, wakes included.
        if (message.id == 0) return connection.port().close();
        received.push_back(message);
    });
    return received;
}

// Takes a pointer to a member so that a test can flip one boolean fact and leave the others at
// their defaults; factsWith(&PowerFacts::available, false) describes a machine without the
// service.
PowerFacts factsWith(bool PowerFacts::*fact, bool value) {
    PowerFacts facts;
    facts.*fact = value;
    return facts;
}

std::vector<PowerMessageType> typesOf(const std::vector<PowerMessage>& messages) {
    std::vector<PowerMessageType> types;
    for (const auto& m : messages) types.push_back(m.type);
    return types;
}

// Walks through three states of the same file: absent, readable with odd values, and damaged.
// fromMachine is called again after each write, since facts already returned do not follow the
// file.
TEST(PowerFactsTest, MachineDescriptionSetsTheFacts) {
    testing_support::TempRoot root;
    EXPECT_EQ(PowerFacts::fromMachine().available, true) << "no file: a working service";
    EXPECT_FALSE(PowerFacts::fromMachine().clamshellState.has_value()) << "no file: no lid";
    EXPECT_FALSE(PowerFacts::fromMachine().powerSource.batteryPresent);

    // Mixes plain values with two bad ones, a text where the lid state should be a boolean and a
    // charge above 100, to show that one is kept and the other clamped.
    root.write("/var/lib/arvenel/services/power.plist",
               platform::plist::serialize(Value::dictionary({
                   {"Available", true},
                   {"RootDomain", false},
                   {"SleepSupported", false},
                   {"LidClosed", "yes"},
                   {"Battery", Value::dictionary({{"ExternalPower", false}, {"Charge", 140}})},
               })));
    PowerFacts facts = PowerFacts::fromMachine();
    EXPECT_TRUE(facts.available);
    EXPECT_FALSE(facts.rootDomainPresent);
    EXPECT_FALSE(facts.sleepSupported);
    EXPECT_EQ(facts.clamshellState, Value("yes")) << "kept as it stands, so a reader sees the wrong type";
    // The presence of the Battery dictionary makes the first field true, ExternalPower false gives
    // the second, and a charge of 140 is cut to 100.
    EXPECT_EQ(facts.powerSource, (PowerSource{true, false, 100})) << "charge clamped to 100";

    // The text stops in the middle of a key, so it cannot be parsed as a property list.
    root.write("/var/lib/arvenel/services/power.plist", "<plist><dict><key>Avail");
    EXPECT_TRUE(PowerFacts::fromMachine().available) << "damaged file: defaults";
}

TEST(PowerAssertionTest, DescriptionRejectsNamesTheServiceCannotHold) {
    EXPECT_TRUE(AssertionDescription::make(AssertionKind::PreventSystemSleep, "FLO - System Sleep Assertion"));
    EXPECT_FALSE(AssertionDescription::make(AssertionKind::PreventSystemSleep, ""));
    // The explicit length of 3 keeps the NUL and the b behind it; built from the literal alone the
    // string would be just "a", a valid name.
    EXPECT_FALSE(AssertionDescription::make(AssertionKind::PreventSystemSleep, std::string("a\0b", 3)));
    // 128 characters is the longest name accepted; one more is refused.
    EXPECT_TRUE(AssertionDescription::make(AssertionKind::UserIsActive, std::string(128, 'x')));
    EXPECT_FALSE(AssertionDescription::make(AssertionKind::UserIsActive, std::string(129, 'x')));
}

// The two assertions differ in kind, name and lid flag, so a mix-up between stored entries would
// show in the listing.
TEST(PowerManagementTest, AssertionsAreHeldUntilReleasedOnce) {
    auto power = PowerManagement::make();
    AssertionID first = 0, second = 0;
    ASSERT_EQ(power->createAssertion(*AssertionDescription::make(AssertionKind::PreventSystemSleep, "a"), &first),
              kPowerSuccess);
    ASSERT_EQ(power->createAssertion(*AssertionDescription::make(AssertionKind::UserIsActive, "b", true), &second),
              kPowerSuccess);
    // Zero is not a valid id, which lets callers use it for "no assertion"; releasing 0 below is
    // therefore reported as not found.
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    // The listing follows creation order, so index 0 is the first assertion and index 1 the
    // second.
    auto held = power->assertions();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].description.name, "a");
    EXPECT_EQ(held[1].description.kind, AssertionKind::UserIsActive);
    EXPECT_TRUE(held[1].description.appliesWhenLidClosed);

    EXPECT_EQ(power->releaseAssertion(first), kPowerSuccess);
    EXPECT_EQ(power->releaseAssertion(first), kPowerErrorNotFound) << "released once only";
    EXPECT_EQ(power->releaseAssertion(0), kPowerErrorNotFound);
    ASSERT_EQ(power->assertions().size(), 1u);
    EXPECT_EQ(power->assertions()[0].id, second);
}

TEST(PowerManagementTest, InjectedFailuresAndAMissingServiceRefuseAssertions) {
    auto power = PowerManagement::make();
    // The failure is set for one kind, so creating a UserIsActive assertion still succeeds below.
    power->setAssertionCreationFails(AssertionKind::PreventSystemSleep, true);
    AssertionID id = 0;
    EXPECT_EQ(power->createAssertion(*AssertionDescription::make(AssertionKind::PreventSystemSleep, "a"), &id),
              kPowerErrorFailed);
    ASSERT_EQ(power->createAssertion(*AssertionDescription::make(AssertionKind::UserIsActive, "b"), &id),
              kPowerSuccess);
    power->setAssertionReleaseFails(true);
    EXPECT_EQ(power->releaseAssertion(id), kPowerErrorFailed);
    EXPECT_EQ(power->assertions().size(), 1u) << "a failed release keeps the assertion";

    // With no service, every entry point must say so in its own way: an error code, a null
    // registration or an empty optional.
    auto missing = PowerManagement::make(factsWith(&PowerFacts::available, false));
    EXPECT_EQ(missing->createAssertion(*AssertionDescription::make(AssertionKind::UserIsActive, "b"), &id),
              kPowerErrorNotAvailable);
    EXPECT_EQ(missing->registerForSystemPower(), nullptr);
    EXPECT_EQ(missing->setIdleSleepDisabled(true), kPowerErrorNotAvailable);
    EXPECT_FALSE(missing->rootDomainProperties().has_value());
}

TEST(PowerManagementTest, MessagesReachEachRegistrationInOrderAndAreAnsweredByTheirReceiver) {
    auto power = PowerManagement::make();
    auto a = power->registerForSystemPower();
    auto b = power->registerForSystemPower();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(power->registrationCount(), 2u);

    // One question is sent to each registration and the ids come back together, so two clients
    // give two ids to wait for.
    auto questions = power->fireIdleSleepQuestion();
    ASSERT_EQ(questions.size(), 2u);
    // A wake puts two messages on each port, one before and one after power returns, which is why
    // a receives three messages in all.
    power->fireWake();

    auto received = drain(*a);
    EXPECT_EQ(typesOf(received), (std::vector{PowerMessageType::CanSystemSleep, PowerMessageType::SystemWillPowerOn,
                                              PowerMessageType::SystemHasPoweredOn}));
    // Index 0 is the question sent to a, because messages arrive in firing order; index 2, used
    // below, is the final wake message.
    const PowerMessageID question = received[0].id;
    EXPECT_FALSE(power->isAnswered(question));
    EXPECT_EQ(b->allowPowerChange(question), kPowerErrorNotFound) << "another client's message";
    EXPECT_EQ(a->allowPowerChange(received[2].id), kPowerErrorNotFound) << "a wake needs no answer";
    EXPECT_EQ(a->allowPowerChange(question), kPowerSuccess);
    EXPECT_EQ(a->allowPowerChange(question), kPowerErrorNotFound) << "answered once";
    EXPECT_TRUE(power->isAnswered(question));
    // A zero timeout makes this a check without blocking. The list holds the questions of both
    // clients, so a's answer alone is not enough.
    EXPECT_FALSE(power->waitForAnswers(questions, std::chrono::milliseconds(0))) << "b has not answered";
}

TEST(PowerManagementTest, AClosedRegistrationGetsNothingAndOutlivesItsService) {
    auto power = PowerManagement::make();
    auto connection = power->registerForSystemPower();
    ASSERT_TRUE(connection);
    connection->close();
    EXPECT_EQ(power->registrationCount(), 0u);
    EXPECT_TRUE(power->fireSleep().empty());
    // The run must return at once on a port closed earlier; here no end marker is queued to stop
    // it.
    connection->port().run([](const PowerMessage&) { ADD_FAILURE() << "a closed port delivers nothing"; });

    auto orphan = power->registerForSystemPower();
    auto ids = power->fireSleep();
    // Destroys the service while the test still owns the connection, so a late answer must be
    // refused rather than reach a service that no longer exists.
    power.reset();
    EXPECT_EQ(orphan->allowPowerChange(ids.at(0)), kPowerErrorNotAvailable);
}

TEST(PowerManagementTest, SleepRequestGoesThroughItsStepsAndTellsEveryClient) {
    // Holds the result expected at each step towards sleep: opening the port, finding the root
    // domain, then the request itself.
    struct Case {
        PowerFacts facts;
        PowerReturn port;
        bool rootDomain;
        PowerReturn request;
    };
    // Each row after the first breaks one step later than the row before. Without sleep support,
    // for example, the port opens and the root domain is found, but the request is still refused.
    const Case cases[] = {
        {{}, kPowerSuccess, true, kPowerSuccess},
        {factsWith(&PowerFacts::available, false), kPowerErrorNotAvailable, false, kPowerErrorNotAvailable},
        {factsWith(&PowerFacts::rootDomainPresent, false), kPowerSuccess, false, kPowerErrorNotFound},
        {factsWith(&PowerFacts::sleepSupported, false), kPowerSuccess, true, kPowerErrorUnsupported},
    };
    for (const Case& c : cases) {
        auto power = PowerManagement::make(c.facts);
        auto client = power->registerForSystemPower();
        EXPECT_EQ(power->openServicePort(), c.port);
        EXPECT_EQ(power->hasRootDomain(), c.rootDomain);
        EXPECT_EQ(power->requestSystemSleep(), c.request);
        const bool slept = c.request == kPowerSuccess;
        EXPECT_EQ(power->isAsleep(), slept);
        EXPECT_EQ(power->sleepRequestCount(), slept ? 1 : 0);
        // In the row without a service the registration is null, so there is no port to drain.
        if (client) {
            EXPECT_EQ(drain(*client).size(), slept ? 1u : 0u);
        }
    }
}

TEST(PowerManagementTest, LidAndPowerSourceEventsChangeWhatTheRootDomainReports) {
    auto power = PowerManagement::make();
    EXPECT_EQ(power->rootDomainProperties(), Dictionary{}) << "no lid: no clamshell property";
    power->setLidClosed(true);
    EXPECT_EQ(power->rootDomainProperties(), (Dictionary{{PowerFacts::kClamshellStateKey, Value(true)}}));
    // An empty optional means that there is no lid, so the property disappears instead of turning
    // false.
    power->setLidClosed(std::nullopt);
    EXPECT_EQ(power->rootDomainProperties(), Dictionary{});

    const PowerSource onBattery{true, false, 42};
    power->setPowerSource(onBattery);
    EXPECT_EQ(power->powerSource(), onBattery);

    EXPECT_EQ(power->setIdleSleepDisabled(true), kPowerSuccess);
    EXPECT_TRUE(power->idleSleepDisabled());
}

TEST(PowerManagementTest, LoadingMachineFactsKeepsAssertionsAndRegistrations) {
    testing_support::TempRoot root;
    auto power = PowerManagement::make();
    auto client = power->registerForSystemPower();
    AssertionID id = 0;
    ASSERT_EQ(power->createAssertion(*AssertionDescription::make(AssertionKind::UserIsActive, "b"), &id),
              kPowerSuccess);
    // The file is written after the service was made, so its lid state can only arrive through
    // loadMachineFacts.
    root.write("/var/lib/arvenel/services/power.plist",
               platform::plist::serialize(Value::dictionary({{"LidClosed", true}})));
    power->loadMachineFacts();
    EXPECT_EQ(power->facts().clamshellState, Value(true));
    EXPECT_EQ(power->assertions().size(), 1u);
    EXPECT_EQ(power->registrationCount(), 1u);
}

}  // namespace
