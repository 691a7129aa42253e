// The grouped events sent at the end of the setup: which values land under
// which event and key, which runs send which events, and what a second end
// sends again.

#include "AnalyticsTestSupport.h"

#include "support/LogChecks.h"

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace daemons_testing;
using platform::Value;

namespace {

// Takes a collector through a run and checks what reaches the recorder when the run ends. A test
// creates the collector from the launch numbers, notes values on it and calls sendMessages(),
// which sends the events that fit that kind of run. The tables then compare names, order and
// selected payload entries. The recorder and the log capture belong to the fixture, so loops over
// several runs clear them between rows.
constexpr const char* kFeatureOptIn = "corvane.arvenel.kivora.featureoptin";
constexpr const char* kSetup = "corvane.arvenel.kivora.setup";
constexpr const char* kExpress = "corvane.arvenel.kivora.express";
// Event names are compared exactly, and this one and the country event have a capital K where the
// others have a small one. The difference also affects the expected sending order.
constexpr const char* kDravik = "corvane.arvenel.Kivora.dravik";
constexpr const char* kProximity = "corvane.arvenel.kivora.proximitysetup";
constexpr const char* kInitial = "corvane.arvenel.kivora.initialsetup";
constexpr const char* kCountry = "corvane.arvenel.Kivora.country";

using Note = std::function<void(HXAnalyticsManager&)>;

// The entries are a subset: holdsEntries() ignores other keys in the payload, so a row lists just
// what it is about.
struct Expected {
    const char* event;
    Value entries;
};

// One note may feed several events, so a row lists an expectation for each event in which the
// value has to appear.
struct NoteCase {
    const char* what;
    Note note;
    std::vector<Expected> expected;
};

}  // namespace

using HXAnalyticsManagerGroupedEvents = AnalyticsTest;

TEST_F(HXAnalyticsManagerGroupedEvents, EachNotedValueIsSentUnderItsEventAndKey) {
    // Rows with an empty note check what is sent without being asked for: the express pane counts
    // as not shown, and the launch numbers come out as text. The loop below uses 1, 9 and 12,
    // which must read "MiniDrummet", "ResumePostUserSessionChange" and "Post User Session Change".
    const std::vector<NoteCase> cases = {
        {"opt-in", [](auto& m) { m.optedInToFeature(true, "termsOfAddress"); },
         {{kFeatureOptIn, Value::dictionary({{"termsOfAddress", true}})}}},
        {"opt-in with details", [](auto& m) { m.optedInToFeatureWithDetails("later", "cirrant_storage"); },
         {{kFeatureOptIn, Value::dictionary({{"cirrant_storage", "later"}})}}},
        {"express offer", [](auto& m) { m.noteFeaturesOfferedInExpressSetup("Location, Analytics", true); },
         {{kExpress, Value::dictionary({{"paneShown", true},
                                        {"featureList", "Location, Analytics"},
                                        {"acceptedOfferedSettings", true}})},
          {kInitial, Value::dictionary({{"expressPaneShown", true}})}}},
        {"express not shown", [](auto&) {},
         {{kExpress, Value::dictionary({{"paneShown", false}})},
          {kInitial, Value::dictionary({{"expressPaneShown", false}})}}},
        {"flag differs", [](auto& m) { m.settingDiffersForFeature("murrin", true, false); },
         {{kExpress, Value::dictionary({{"settingDifferent_murrin", 1},
                                        {"chosenValue_murrin", "Off"},
                                        {"expressValue_murrin", "On"}})}}},
        {"text equal", [](auto& m) { m.settingDiffersForFeatureStrings("appearance", "Dark", "Dark"); },
         {{kExpress, Value::dictionary({{"settingDifferent_appearance", 0},
                                        {"chosenValue_appearance", "Dark"},
                                        {"expressValue_appearance", "Dark"}})}}},
        {"eligibility", [](auto& m) { m.hitFeatureEligibilityCase("cirrant_documents", "not enough space"); },
         {{kSetup, Value::dictionary({{"eligibilityCase_cirrant_documents", "not enough space"}})}}},
        {"connected", [](auto& m) { m.noteUserConnectedDuringDrummet(true); },
         {{kSetup, Value::dictionary({{"internetConnected", true}})}}},
        {"migration mode", [](auto& m) { m.noteMigrationMode(4); },
         {{kSetup, Value::dictionary({{"migrationMode", "From Windows"}})}}},
        {"deferred update", [](auto& m) { m.noteKivoRequiresDeferredMandatoryUpdate(true); },
         {{kSetup, Value::dictionary({{"requiresDeferredMandatoryUpdate", true}})}}},
        {"optional update skipped", [](auto& m) { m.noteOptionalMandatoryUpdateSkipped(true); },
         {{kSetup, Value::dictionary({{"optionalMandatoryUpdateSkipped", true}})}}},
        {"recovery key", [](auto& m) { m.noteFDERecoveryKeyMethod(1); },
         {{kDravik, Value::dictionary({{"recoveryKeyMethod", "cloud"}})}}},
        {"key repair", [](auto& m) { m.noteFDEForRecoveryKeyRepair(true); },
         {{kDravik, Value::dictionary({{"isRecoveryKeyRepair", true}})}}},
        {"hardware", [](auto& m) { m.noteHardwareKind(2); },
         {{kDravik, Value::dictionary({{"hardwareType", "corvanesilicon"}})}}},
        {"encryption", [](auto& m) {
             m.noteFDEWasOffered(true);
             m.noteFDEWasEnabled(true);
             // A noted false is a value of its own and has to be present in the payload, not left
             // out.
             m.noteFDEWasAutoEnabled(false);
             m.noteFDEWasEnabledInExpress(true);
             m.noteBootVolumeIsInternal(true);
         },
         {{kDravik, Value::dictionary({{"dravikOffered", true},
                                       {"dravikEnabled", true},
                                       {"dravikAutoEnabled", false},
                                       {"isEnabledInExpress", true},
                                       {"isBootVolumeInternal", true}})}}},
        {"signed in", [](auto& m) { m.noteCirrantIsSignedIn(true); },
         {{kDravik, Value::dictionary({{"isSignedIntoCorvaneID", true}})},
          {kInitial, Value::dictionary({{"isSignedIntoCorvaneID", true}})},
          {kSetup, Value::dictionary({{"isSignedIntoCorvaneID", true}})}}},
        {"chosen migration", [](auto& m) {
             m.noteUserSelectedPelwickMigrationMode(3);
             // The two notes are treated differently although both are given 3: the mode is sent
             // as the text "From Kivo", the configuration type as the bare number.
             m.noteManagedMigrationConfigurationType(3);
         },
         {{kInitial, Value::dictionary({{"migrationMode", "From Kivo"}, {"isMigrationManaged", 3}})}}},
        {"nearby device", [](auto& m) {
             // These four notes belong to the proximity event. The usedProximityDataForSetup entry
             // expected in the initial setup event comes from the call that the loop makes for
             // each row.
             m.noteUserUsedVisualProximityPairing(true);
             m.noteNetworkJoinedUsingProximityData(false);
             m.noteProximityConnectionAvailableForCorvaneAccountSignIn(true);
             m.noteProximityCorvaneAccountSignInSuccess(false);
         },
         {{kInitial, Value::dictionary({{"usedProximityDataForSetup", true}})},
          {kProximity, Value::dictionary({{"usedVisualProximityPairing", true},
                                          {"joinedNetworkUsingProximityData", false},
                                          {"proximityAvailableForCorvaneAccount", true},
                                          {"proximityCorvaneAccountSignInResult", false}})}}},
        {"panes", [](auto& m) {
             // Two calls must give 2, and the same count has to appear in both the setup and the
             // initial setup event.
             m.incrementPaneCount();
             m.incrementPaneCount();
         },
         {{kSetup, Value::dictionary({{"paneCount", 2}})}, {kInitial, Value::dictionary({{"paneCount", 2}})}}},
        {"launch information", [](auto&) {},
         {{kFeatureOptIn, Value::dictionary({{"primaryDrummetType", "MiniDrummet"},
                                             {"secondaryDrummetType", "ResumePostUserSessionChange"},
                                             {"miniDrummetLaunchReason", "Post User Session Change"}})},
          {kSetup, Value::dictionary({{"primaryDrummetType", "MiniDrummet"}})},
          {kDravik, Value::dictionary({{"secondaryDrummetType", "ResumePostUserSessionChange"}})}}},
        {"country", [](auto& m) { m.noteSelectedCountry("Norway", true); },
         {{kCountry, Value::dictionary({{"country", "Norway"}, {"suggested", true}})}}},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder outlives the row, and an event left from the previous one would break the
        // check for exactly one payload per name.
        recorder.clear();
        // The run resumed after the user switch sends all six grouped events.
        auto collector = makeCollector(1, 9, 12);
        // The proximity event goes out only if this was noted as true, so without it the "nearby
        // device" row would find no payload to look at.
        collector->noteUsedProximityDataForSetup(true);
        c.note(*collector);
        collector->sendMessages();
        for (const Expected& expected : c.expected) {
            const auto payloads = recorder.payloads(expected.event);
            // Stops the test on a missing or repeated event, which also keeps payloads[0] within
            // bounds.
            ASSERT_EQ(payloads.size(), 1u) << expected.event;
            EXPECT_TRUE(holdsEntries(payloads[0], expected.entries)) << expected.event;
        }
    }
}

TEST_F(HXAnalyticsManagerGroupedEvents, TheRunDecidesWhichGroupedEventsAreSent) {
    // The two launch numbers and the two flags are all that varies; no other values are noted, so
    // the list of events depends on them alone.
    struct Case {
        const char* what;
        std::uint64_t primary, secondary;
        bool fdeAlreadyEnabled, usedProximityData;
        std::vector<std::string> sent;  // in the order they go out
    };
    // Opt-in and setup go out in each row, and the dravik event in each row where encryption was
    // not already on. Initial setup needs the launch numbers 0, 0 or 1, 9, and express needs 1, 9.
    // Proximity needs one of those two runs and the nearby device flag, so the per-user run 1, 0
    // sends none even with the flag set. The order is that of the names byte by byte, in which the
    // capital K puts dravik first.
    const std::vector<Case> cases = {
        {"first boot", 0, 0, false, false, {kDravik, kFeatureOptIn, kInitial, kSetup}},
        {"first boot, nearby device", 0, 0, false, true, {kDravik, kFeatureOptIn, kInitial, kProximity, kSetup}},
        {"first boot, encryption already on", 0, 0, true, false, {kFeatureOptIn, kInitial, kSetup}},
        {"per-user run", 1, 0, false, true, {kDravik, kFeatureOptIn, kSetup}},
        {"per-user run after an update", 1, 4, false, false, {kDravik, kFeatureOptIn, kSetup}},
        {"resumed after the user switch", 1, 9, false, true,
         {kDravik, kExpress, kFeatureOptIn, kInitial, kProximity, kSetup}},
        {"resumed, encryption already on", 1, 9, true, false, {kExpress, kFeatureOptIn, kInitial, kSetup}},
        {"migration", 2, 3, false, true, {kDravik, kFeatureOptIn, kSetup}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.clear();
        // Needed for the check on the skipped dravik event, which also demands that its line is
        // absent. A line left from an earlier row would make it fail.
        log.clear();
        auto collector = makeCollector(c.primary, c.secondary);
        if (c.fdeAlreadyEnabled) collector->noteFDEIsAlreadyEnabled();
        collector->noteUsedProximityDataForSetup(c.usedProximityData);
        collector->sendMessages();
        // Compares the complete list in sending order, so an extra event fails just as a missing
        // or misplaced one does.
        EXPECT_EQ(recorder.names(), c.sent);
        for (const std::string& name : c.sent)
            EXPECT_TRUE(testing_support::logged(log, "sending analytics message for key: " + name)) << name;
        // Works in both directions: the line must be there when encryption was already on and must
        // not be there otherwise.
        EXPECT_EQ(testing_support::logged(log, "Not logging dravik analytics, it is already enabled."),
                  c.fdeAlreadyEnabled);
    }
}

TEST_F(HXAnalyticsManagerGroupedEvents, ASecondEndSendsTheGroupedEventsAgainButNotTheWaitingOnes) {
    auto collector = makeCollector(0, 0);
    collector->noteSelectedCountry("Chile", true);
    collector->noteSelectedCountry("Norway", false);
    // Start and end use the same key and event name. The finished timer waits with the country
    // event until the end of the run, and both go out once.
    collector->startTimerForKey("signIn", "corvane.arvenel.Kivora.cirrant_time");
    collector->endTimerForKey("signIn", "corvane.arvenel.Kivora.cirrant_time");
    // The four calls give 1, 0, 0 and 1. If the count could fall below zero they would end at 0,
    // and the check for a paneCount of 1 below would fail.
    collector->incrementPaneCount();
    collector->decrementPaneCount();
    collector->decrementPaneCount();  // stays at 0
    collector->incrementPaneCount();

    collector->sendMessages();
    // Noting the country twice sends one event, with the second values.
    EXPECT_EQ(recorder.payloads(kCountry),
              std::vector<Value>{Value::dictionary({{"country", "Norway"}, {"suggested", false}})});
    EXPECT_EQ(recorder.payloads("corvane.arvenel.Kivora.cirrant_time").size(), 1u);
    EXPECT_TRUE(holdsEntries(recorder.payloads(kSetup).at(0), Value::dictionary({{"paneCount", 1}})));

    // The count sent is the one when the end comes.
    collector->incrementPaneCount();
    // Leaves just the events of the second end in the recorder, so the list below shows what is
    // sent again.
    recorder.clear();
    collector->sendMessages();
    // The country and timer events are missing here because the first end used them up, while the
    // grouped events are built anew.
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{kDravik, kFeatureOptIn, kInitial, kSetup}));
    // Sending does not reset the count: it was 1 at the first end, one more pane was added, and so
    // 2 is expected.
    EXPECT_TRUE(holdsEntries(recorder.payloads(kSetup).at(0), Value::dictionary({{"paneCount", 2}})));
    EXPECT_TRUE(holdsEntries(recorder.payloads(kInitial).at(0), Value::dictionary({{"paneCount", 2}})));
}

TEST_F(HXAnalyticsManagerGroupedEvents, SomeNotesKeepOrSkipTheirValueAndSaySo) {
    auto collector = makeCollector(0, 0);
    // The first note wins. The later false must not overwrite it, and is reported in the log
    // instead.
    collector->noteFDEWasOffered(true);
    collector->noteFDEWasOffered(false);
    // A comparison needs both values, so this one, without an express value, and the next, without
    // a chosen value, are skipped with a log line that prints the absent side as (null).
    collector->settingDiffersForFeatureStrings("murrin", std::nullopt, "On");
    collector->settingDiffersForFeatureStrings("tempra", "Off", std::nullopt);
    collector->optedInToFeature(true, "cirrant_desktop");
    collector->optedInToFeatureWithDetails(Value(), "cirrant_desktop");  // nothing removes the entry
    collector->sendMessages();

    EXPECT_TRUE(holdsEntries(recorder.payloads(kDravik).at(0), Value::dictionary({{"dravikOffered", true}})));
    EXPECT_TRUE(testing_support::logged(log, "Already noted that FDE was offered."));
    EXPECT_TRUE(testing_support::logged(
        log, "skipping analytics message for murrin with express value (null) and new value On"));
    EXPECT_TRUE(testing_support::logged(
        log, "skipping analytics message for tempra with express value Off and new value (null)"));
    // The opt-in event itself must still be sent, since at(0) throws when there is no payload.
    // Only the entry that was removed may be missing.
    EXPECT_FALSE(recorder.payloads(kFeatureOptIn).at(0).find("cirrant_desktop"));
}

TEST_F(HXAnalyticsManagerGroupedEvents, NotesFromManyThreadsAreAllKept) {
    auto collector = makeCollector(0, 0);
    constexpr int kThreads = 4;
    constexpr int kPanesEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread's number is captured by value because the loop changes t while earlier
        // threads run. The collector is captured by reference and stays alive until the threads
        // are joined.
        threads.emplace_back([&collector, t] {
            for (int i = 0; i < kPanesEach; ++i) {
                // An increment that was lost between threads would show in the total, which must
                // be exactly 4 times 500, or 2000.
                collector->incrementPaneCount();
                // All threads replace the same waiting event, and which one comes last is not
                // fixed. So the test checks only that one country event is sent, not its values.
                collector->noteSelectedCountry("Country " + std::to_string(t), i % 2 == 0);
            }
            // Each thread uses a key of its own, so none of the four entries may be overwritten by
            // another thread.
            collector->optedInToFeature(true, "feature" + std::to_string(t));
        });
    }
    // Joined before the end of the run, so that each note comes before sendMessages() and has to
    // be counted.
    for (std::thread& thread : threads) thread.join();
    collector->sendMessages();

    EXPECT_TRUE(
        holdsEntries(recorder.payloads(kSetup).at(0), Value::dictionary({{"paneCount", kThreads * kPanesEach}})));
    EXPECT_TRUE(holdsEntries(recorder.payloads(kFeatureOptIn).at(0),
                             Value::dictionary({{"feature0", true}, {"feature1", true}, {"feature2", true},
                                                {"feature3", true}})));
    EXPECT_EQ(recorder.payloads(kCountry).size(), 1u);
}
