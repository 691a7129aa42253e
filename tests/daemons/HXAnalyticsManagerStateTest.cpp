// The state array kept across the user switch: what it holds, what restoring
// it accepts, and that a restored state goes on changing.

#include "AnalyticsTestSupport.h"

#include "support/LogChecks.h"

#include <chrono>

using namespace daemons_testing;
using namespace std::chrono_literals;
using platform::Value;

namespace {

// The domain is both the name of the event sent and the prefix of the timer's key in the state.
// Its "Kivora" has a capital K, unlike the grouped event names below, and the comparison is
// case-sensitive.
constexpr const char* kCirrantTime = "corvane.arvenel.Kivora.cirrant_time";

// The date a timer started at `seconds` of the manual clock is kept as.
Value startedAt(double seconds) { return Value(platform::Date::fromUnixSeconds(seconds)); }

// Positions matter, as entries carry no names: timers, pane count, feature opt-ins, drummet
// analytics, proximity setup, initial setup. Each call builds a new value, so a test can alter its
// copy without touching the expected one.
Value keptState() {
    return Value::array({Value::dictionary({{"corvane.arvenel.Kivora.cirrant_time-signIn", startedAt(10)}}),
                         Value(4),
                         Value::dictionary({{"termsOfAddress", true}}),
                         Value::dictionary({{"internetConnected", true}}),
                         Value::dictionary({{"usedVisualProximityPairing", true}}),
                         Value::dictionary({{"migrationMode", "From Kivo"}})});
}

}  // namespace

using HXAnalyticsManagerState = AnalyticsTest;

TEST_F(HXAnalyticsManagerState, TheArrayHoldsTheSixEntriesInOrder) {
    auto collector = makeCollector(0, 0);
    clock->advance(10s);
    // The key in the array is the domain, a hyphen and the timer's key. Started after the clock
    // moved by 10 s, it is kept with the date of second 10.
    collector->startTimerForKey("signIn", kCirrantTime);
    for (int i = 0; i < 4; ++i) collector->incrementPaneCount();
    collector->optedInToFeature(true, "termsOfAddress");
    collector->noteUserConnectedDuringDrummet(true);
    collector->noteUserUsedVisualProximityPairing(true);
    // The state holds the label's text, not the number: 3 is kept as "From Kivo".
    collector->noteUserSelectedPelwickMigrationMode(3);
    // Not part of the kept state.
    collector->noteFDEWasEnabled(true);
    collector->noteFeaturesOfferedInExpressSetup("Location", true);
    collector->noteSelectedCountry("Norway", true);

    // The whole array is compared, so a seventh entry or an extra key in one of the dictionaries
    // fails the test as surely as a missing one.
    EXPECT_EQ(collector->analyticsData(), keptState());
}

TEST_F(HXAnalyticsManagerState, AnArrayOfAnotherSizeIsRefusedAndChangesNothing) {
    auto collector = makeCollector(1, 9, 12);
    // Gives the collector an opt-in of its own, so that a refusal which reset or partly replaced
    // the state would differ from the copy taken next.
    collector->optedInToFeature(false, "cirrant_reprompt");
    const Value before = collector->analyticsData();
    Value tooLong = keptState();
    tooLong.push_back(Value(1));
    Value tooShort = Value::array();
    for (std::size_t i = 0; i < 5; ++i) tooShort.push_back(keptState().arrayValue()->at(i));

    // Two values that are not arrays, then arrays of zero, five and seven entries. The five and
    // seven are well-typed, so their size alone must cause the refusal, before an entry is
    // applied.
    for (const Value& refused : {Value(), Value::dictionary(), Value::array(), tooShort, tooLong}) {
        // Without clearing, the fault logged for an earlier value would satisfy the check for a
        // later one.
        log.clear();
        collector->applyAnalyticsDataFromArray(refused);
        EXPECT_TRUE(testing_support::loggedFault(log, "Attempting to apply invalid analytics data, bailing!"))
            << refused.description();
        EXPECT_EQ(collector->analyticsData(), before);
    }
}

TEST_F(HXAnalyticsManagerState, EachEntryIsAppliedOnlyWithItsType) {
    // The state of an untouched collector with the same launch arguments as in the cases below. It
    // supplies the value expected wherever an entry is refused.
    const Value own = [&] {
        auto collector = makeCollector(1, 9, 12);
        return collector->analyticsData();
    }();
    struct Case {
        std::size_t index;
        Value wrong;
        const char* fault;
    };
    // Types are matched strictly: the real 4.0 is refused as a pane count although it equals 4,
    // and a timer whose date is a text makes the whole timers entry fail.
    const std::vector<Case> cases = {
        {0, Value("timers"), "Analytics data entry 0 (timers) has the wrong type, keeping the current value"},
        {0, Value::dictionary({{"signIn", "yesterday"}}),
         "Analytics data entry 0 (timers) has the wrong type, keeping the current value"},
        {1, Value("4"), "Analytics data entry 1 (paneCount) has the wrong type, keeping the current value"},
        {1, Value(4.0), "Analytics data entry 1 (paneCount) has the wrong type, keeping the current value"},
        {2, Value::array(), "Analytics data entry 2 (featureOptIn) has the wrong type, keeping the current value"},
        {3, Value(true), "Analytics data entry 3 (drummetAnalytics) has the wrong type, keeping the current value"},
        {4, Value(), "Analytics data entry 4 (proximitySetupAnalytics) has the wrong type, keeping the current value"},
        {5, Value(Value::array({1})),
         "Analytics data entry 5 (initialSetupAnalytics) has the wrong type, keeping the current value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        log.clear();
        auto collector = makeCollector(1, 9, 12);
        Value kept = keptState();
        (*kept.arrayValue())[c.index] = c.wrong;
        collector->applyAnalyticsDataFromArray(kept);

        // The other five entries are restored; the wrong one keeps the collector's own.
        Value expected = keptState();
        (*expected.arrayValue())[c.index] = own.arrayValue()->at(c.index);
        // One comparison covers both halves of the rule: five entries come from the kept state and
        // the refused one stays as the collector had it.
        EXPECT_EQ(collector->analyticsData(), expected);
        EXPECT_TRUE(testing_support::loggedFault(log, c.fault));
    }
}

TEST_F(HXAnalyticsManagerState, ARestoredStateGoesOnChangingAndEndsItsTimers) {
    // The restored timer began at second 10, so ending it at second 12 gives a running time of
    // 2.0.
    clock->advance(12s);
    auto collector = makeCollector(1, 9, 12);
    collector->applyAnalyticsDataFromArray(keptState());
    // Overwrites the restored true, while the sign-in noted next is added beside the restored
    // internetConnected. The pane count goes on from 4 to 5.
    collector->optedInToFeature(false, "termsOfAddress");
    collector->noteCirrantIsSignedIn(true);
    collector->incrementPaneCount();
    // Started at 10 s in the run before the switch.
    collector->endTimerForKey("signIn", kCirrantTime, true);
    collector->sendMessages();

    // The comparison is with a one-element vector, so a second timing event would fail it. The
    // payload names the timer "signIn" without the domain prefix used in the state.
    EXPECT_EQ(recorder.payloads(kCirrantTime),
              std::vector<Value>{Value::dictionary({{"running_time", 2.0}, {"name", "signIn"}})});
    // at(0) throws if the event was not sent, which ends the test here instead of reading past an
    // empty vector.
    EXPECT_TRUE(holdsEntries(recorder.payloads("corvane.arvenel.kivora.featureoptin").at(0),
                             Value::dictionary({{"termsOfAddress", false}})));
    EXPECT_TRUE(holdsEntries(recorder.payloads("corvane.arvenel.kivora.setup").at(0),
                             Value::dictionary({{"internetConnected", true},
                                                {"isSignedIntoCorvaneID", true},
                                                {"paneCount", 5}})));
    // Whether nearby-device data was used is not kept: the resumed run notes it again.
    EXPECT_TRUE(recorder.payloads("corvane.arvenel.kivora.proximitysetup").empty());
    EXPECT_TRUE(holdsEntries(recorder.payloads("corvane.arvenel.kivora.initialsetup").at(0),
                             Value::dictionary({{"migrationMode", "From Kivo"}, {"paneCount", 5}})));
}
