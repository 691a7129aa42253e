// Duration timers on the manual clock, and the events sent when noted.

#include "AnalyticsTestSupport.h"

#include "support/LogChecks.h"
#include "support/TempRoot.h"

#include "app/panes/HXLogManager.h"
#include "platform/fs/FileIO.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>

using namespace daemons_testing;
using namespace std::chrono_literals;
using platform::Value;

namespace {

// Timing events go out under these two names, and the table test uses them to pick its events out
// of everything sendMessages sends.
constexpr const char* kCirrantTime = "corvane.arvenel.Kivora.cirrant_time";
constexpr const char* kTransitionTime = "corvane.arvenel.Kivora.transition_time";

}  // namespace

using HXAnalyticsManagerTimers = AnalyticsTest;

// Each case is checked twice: first for what was sent by the steps themselves, then for what was
// held back until sendMessages. An event that shows up at the wrong stage fails, even if its
// payload is right.
TEST_F(HXAnalyticsManagerTimers, AnEndedTimerSendsItsRunningTimeUnderItsDomain) {
    using Step = std::function<void(HXAnalyticsManager&, platform::ManualClock&)>;
    // The two lists are complete expectations: an empty one means that no event may appear at that
    // stage.
    struct Case {
        const char* what;
        Step steps;
        std::vector<SentEvent> sentAtOnce;
        std::vector<SentEvent> sentAtTheEnd;
    };
    // The running time is a real number of seconds, and the name is the bare key even when the
    // timer was started with a domain.
    const auto timing = [](const char* key, double seconds) {
        return Value::dictionary({{"running_time", seconds}, {"name", key}});
    };
    const std::vector<Case> cases = {
        {"started without a domain, ended with one",
         [](auto& m, auto& clock) {
             // Started under the bare key, so the end has to find the timer although it names a
             // domain. The 2500 ms become 2.5 seconds, and the event is held until sendMessages
             // because the third argument is left out.
             m.startTimerForKey("signIn");
             clock.advance(2500ms);
             m.endTimerForKey("signIn", kCirrantTime);
         },
         {},
         {{kCirrantTime, timing("signIn", 2.5)}}},
        {"started and ended with the domain",
         [](auto& m, auto& clock) {
             // With a domain, the timer is stored under the domain and key joined, and ending it
             // with the same pair must find that entry.
             m.startTimerForKey("signIn", kCirrantTime);
             clock.advance(1s);
             m.endTimerForKey("signIn", kCirrantTime);
         },
         {},
         {{kCirrantTime, timing("signIn", 1.0)}}},
        {"sent now",
         [](auto& m, auto& clock) {
             m.startTimerForKey("Country", kTransitionTime);
             clock.advance(250ms);
             // The third argument, true, sends the event at once, so it must not come again with
             // sendMessages.
             m.endTimerForKey("Country", kTransitionTime, true);
         },
         {{kTransitionTime, timing("Country", 0.25)}},
         {}},
        {"started again restarts",
         [](auto& m, auto& clock) {
             m.startTimerForKey("signIn", kCirrantTime);
             clock.advance(5s);
             // A second start replaces the first date: 5 s pass, the timer restarts, 3 s pass, and
             // the result is 3.0, not 8.0.
             m.startTimerForKey("signIn", kCirrantTime);
             clock.advance(3s);
             m.endTimerForKey("signIn", kCirrantTime, true);
         },
         {{kCirrantTime, timing("signIn", 3.0)}},
         {}},
        {"ended twice sends once",
         [](auto& m, auto& clock) {
             m.startTimerForKey("signIn", kCirrantTime);
             clock.advance(1s);
             m.endTimerForKey("signIn", kCirrantTime, true);
             // The first end removes the timer, so this one finds nothing to measure and sends
             // nothing.
             m.endTimerForKey("signIn", kCirrantTime, true);
         },
         {{kCirrantTime, timing("signIn", 1.0)}},
         {}},
        {"never started", [](auto& m, auto&) { m.endTimerForKey("signIn", kCirrantTime, true); }, {}, {}},
        {"ended without a domain",
         [](auto& m, auto& clock) {
             m.startTimerForKey("pelwick");
             clock.advance(1s);
             // The domain is the event's name, so without one there is nothing to send, even with
             // true as the third argument. The timer is still removed, as the check for an empty
             // timers entry shows.
             m.endTimerForKey("pelwick", std::nullopt, true);
         },
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder and the clock are shared by the cases. Old events must be cleared, but the
        // clock can run on, since a running time is a difference between two readings.
        recorder.clear();
        auto collector = makeCollector(1, 0);
        c.steps(*collector, *clock);
        drain(*collector);
        // Compares names and payloads in order. The size check comes first because the loop
        // indexes both vectors by the length of one.
        const auto sameEvents = [](const std::vector<SentEvent>& sent, const std::vector<SentEvent>& expected) {
            if (sent.size() != expected.size()) return false;
            for (std::size_t i = 0; i < sent.size(); ++i)
                if (sent[i].name != expected[i].name || sent[i].payload != expected[i].payload) return false;
            return true;
        };
        EXPECT_TRUE(sameEvents(recorder.events(), c.sentAtOnce));
        // Every timer that ended is gone.
        EXPECT_EQ(collector->analyticsData().arrayValue()->at(0), Value::dictionary());

        // Drops what was sent at once, so the next comparison sees just what sendMessages adds.
        recorder.clear();
        collector->sendMessages();
        // sendMessages also sends grouped events such as the setup one, so the timing events are
        // filtered out by name before the count is compared.
        std::vector<SentEvent> timed;
        for (const SentEvent& event : recorder.events())
            if (event.name == kCirrantTime || event.name == kTransitionTime) timed.push_back(event);
        EXPECT_TRUE(sameEvents(timed, c.sentAtTheEnd));
    }
}

// An unknown key must neither send an event nor disturb a running timer, even when a domain is
// given and sending at once is asked for.
TEST_F(HXAnalyticsManagerTimers, EndingATimerThatWasNeverStartedLeavesTheOthers) {
    auto collector = makeCollector(0, 0);
    collector->startTimerForKey("pelwick");
    collector->endTimerForKey("minidrummet", kCirrantTime, true);
    const Value timers = collector->analyticsData().arrayValue()->at(0);
    // A hard stop: the size and the lookup below mean something only for a dictionary.
    ASSERT_TRUE(timers.isDictionary());
    EXPECT_EQ(timers.size(), 1u);
    EXPECT_TRUE(timers.find("pelwick"));
    EXPECT_TRUE(recorder.events().empty());
}

// None of these notes needs sendMessages: each case must yield exactly one event after the drain.
TEST_F(HXAnalyticsManagerTimers, EventsNotedToGoOutAtOnceCarryTheirPayloads) {
    struct Case {
        const char* what;
        std::function<void(HXAnalyticsManager&)> note;
        const char* event;
        Value payload;
    };
    // An error is reported by its code alone, and success as code 0. A number without a label is
    // handled by leaving its entry out: update type 9 still sends the two drummet types, and
    // deferred mode 8 sends an empty dictionary.
    const std::vector<Case> cases = {
        {"security repair", [](auto& m) { m.noteVRKivoNeedsSecurityRepair(true); },
         "corvane.arvenel.Kivora.security_repair", Value::dictionary({{"repair_needed", true}})},
        {"deferred update failed",
         [](auto& m) { m.noteDeferredMandatoryUpdateStatusWithError(platform::Error("corvane.update", 17)); },
         "corvane.arvenel.Kivora.deferredMandatoryUpdateCompletion",
         Value::dictionary({{"deferredMandatoryUpdateCompletionError", 17}})},
        {"deferred update done", [](auto& m) { m.noteDeferredMandatoryUpdateStatusWithError(std::nullopt); },
         "corvane.arvenel.Kivora.deferredMandatoryUpdateCompletion",
         Value::dictionary({{"deferredMandatoryUpdateCompletionError", 0}})},
        {"scan failed",
         [](auto& m) {
             // The negative code must reach the payload with its sign, as -3.
             m.noteInitialDeferredMandatoryUpdateScanFailedWithError(platform::Error("corvane.update", -3));
         },
         "corvane.arvenel.Kivora.initialDeferredMandatoryUpdateScanFailed",
         Value::dictionary({{"initialDeferredMandatoryUpdateScanFailed", -3}})},
        {"update performed", [](auto& m) { m.noteUserPerformedDrummetUpdate(2); },
         "corvane.arvenel.Kivora.updateTypePerformed",
         Value::dictionary({{"updateTypePerformed", "Mandatory"},
                            {"primaryDrummetType", "MiniDrummet"},
                            {"secondaryDrummetType", "DeferredMandatoryUpdate"}})},
        {"update of no known type", [](auto& m) { m.noteUserPerformedDrummetUpdate(9); },
         "corvane.arvenel.Kivora.updateTypePerformed",
         Value::dictionary(
             {{"primaryDrummetType", "MiniDrummet"}, {"secondaryDrummetType", "DeferredMandatoryUpdate"}})},
        {"deferred mode, first call wins",
         [](auto& m) {
             m.noteDeferredMandatoryUpdateMode(3);
             // Must send nothing: one event is expected in all, and it carries "Contingency" for
             // 3, not "Migration" for 1.
             m.noteDeferredMandatoryUpdateMode(1);
         },
         "corvane.arvenel.Kivora.deferredMandatoryUpdateMode",
         Value::dictionary({{"deferredMandatoryUpdateMode", "Contingency"}})},
        {"deferred mode of no known kind", [](auto& m) { m.noteDeferredMandatoryUpdateMode(8); },
         "corvane.arvenel.Kivora.deferredMandatoryUpdateMode", Value::dictionary()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.clear();
        // The labels turn 1 into "MiniDrummet" and 7 into "DeferredMandatoryUpdate", the two types
        // the update payloads above expect.
        auto collector = makeCollector(1, 7);
        c.note(*collector);
        drain(*collector);
        const auto events = recorder.events();
        // Stops the test before events[0] is read from an empty vector.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, c.event);
        EXPECT_EQ(events[0].payload, c.payload);
    }
}

TEST_F(HXAnalyticsManagerTimers, DiskSpaceIsMeasuredWhereTheSetupUserLives) {
    testing_support::TempRoot root;
    auto collector = makeCollector(0, 0);
    // No setup user's folder: nothing to measure, nothing to say.
    collector->noteDiskSpaceRemainingForSetupUser();
    EXPECT_TRUE(recorder.events().empty());
    // "disk space" is part of the text logged when measuring fails, so a missing folder must not
    // be reported as a failure.
    for (const std::string& line : log.texts()) EXPECT_EQ(line.find("disk space"), std::string::npos) << line;

    // The folder appears after the collector was made and after a first call without it, so the
    // collector has to look for it again on every call.
    std::filesystem::create_directories(root / "/var/setup");
    collector->noteDiskSpaceRemainingForSetupUser();
    const auto payloads = recorder.payloads("corvane.arvenel.Kivora.setup_user_remaining");
    ASSERT_EQ(payloads.size(), 1u);
    const Value* size = payloads[0].find("mb_size");
    // Checks the pointer before using it, since the entry may be absent, and requires a real
    // number because realValue() is dereferenced below.
    ASSERT_TRUE(size && size->isReal()) << payloads[0].description();
    // Bytes divided twice by 1024, so 1073741824 bytes would be 1024.0. It uses the available
    // space, which can be less than the free space where the file system reserves some for
    // privileged processes.
    const double expected =
        static_cast<double>(std::filesystem::space(root / "/var/setup").available) / 1024.0 / 1024.0;
    EXPECT_NEAR(*size->realValue(), expected, 64.0);  // other writers may change the disk meanwhile
    EXPECT_GT(*size->realValue(), 0.0);
}

// Counterpart of the missing folder: here something exists at the path but cannot be resolved, so
// the failure is logged, and still no event is sent.
TEST_F(HXAnalyticsManagerTimers, DiskSpaceThatCannotBeMeasuredIsLoggedInItsSafeForm) {
    testing_support::TempRoot root;
    // A link to itself: the file system cannot be reached through it.
    std::filesystem::create_directories(root / "/var");
    // The target comes first and the link second. Creating it needs just the parent folder, as a
    // link's target is not resolved until the link is followed, which then ends in ELOOP.
    std::filesystem::create_symlink(root / "/var/setup", root / "/var/setup");
    auto collector = makeCollector(0, 0);
    collector->noteDiskSpaceRemainingForSetupUser();
    EXPECT_TRUE(recorder.events().empty());
    // The expected error is built with the same domain, code and description as the logged one.
    // Taking the message from the standard library avoids fixing a wording that differs between
    // platforms.
    const platform::Error loop(platform::fs::kErrorDomain, ELOOP,
                               Value::dictionary({{platform::kErrorLocalizedDescriptionKey,
                                                   std::make_error_code(std::errc::too_many_symbolic_link_levels)
                                                       .message()}}));
    // Both sides go through HXSafeErrorString, so the test checks that this form is what gets
    // logged without spelling it out.
    EXPECT_TRUE(testing_support::logged(log, "Error checking disk space: " + HXSafeErrorString(&loop)))
        << testing::PrintToString(log.texts());
}
