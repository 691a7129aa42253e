// The transfer's progress view over the framework's stand-in: its first
// status, the texts each progress update leaves (time remaining raised to a
// minute, the last known rate kept, the pathing phase), nothing changing
// after the completion, the source arriving with its fade-in and going
// away again, and the delegate hearing the end only after 5 seconds.

#include "ProgressPaneFixture.h"

#include "migration/progress/MigrationProgressViewController.h"
#include "migration/progress/ProgressStrings.h"
#include "platform/locale/TimeRemaining.h"
#include "platform/migration/MigrationProgressClient.h"
#include "platform/migration/MigrationStates.h"
#include "platform/services/migration/MigrationStateStore.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/TextField.h"

namespace {

using namespace progresstests;
using namespace std::chrono_literals;
using platform::Value;
using S = ProgressStrings;

// Stands in for the view's owner. Each report becomes one line such as 1 -> 4 followed by the
// list's description, so the tests can check the states by the start of the line and the number of
// reports by the size of the vector.
struct Ended : MigrationProgressViewDelegate {
    void migrationRequestCompletedState(std::uint64_t state, std::uint64_t to, const Value& list) override {
        heard.push_back(fmt::format("{} -> {} {}", state, to, list.description()));
    }
    std::vector<std::string> heard;
};

class MigrationProgressViewTest : public ProgressPaneTest {
public:
    // The delegate is set before the view is shown, so a completion that comes in during loading
    // would be heard too. Tests call serve() before this.
    std::shared_ptr<MigrationProgressViewController> load(bool toAnotherKivo = false) {
        auto view = MigrationProgressViewController::initAsToAnotherKivo(toAnotherKivo, environment());
        view->setDelegate(ended);
        hub->show(view->sharedView());
        driver.runUntilIdle();
        return view;
    }
    // The expected text goes through the string table and the locale's time function, so a test
    // states only the seconds and the rate it expects, not their wording.
    std::string remaining(std::int64_t seconds, const std::string& rate) {
        return S::formatted("MIGRATION_ENGINE_REMAINING_NOUNITS_FORMAT", {platform::locale::timeRemainingText(seconds), rate});
    }
    // Held by the fixture, so the record can still be read whatever the view does with its
    // delegate.
    std::shared_ptr<Ended> ended = std::make_shared<Ended>();
};

// All steps run on one view, in order, and each builds on the texts left by the one before. Moving
// or removing a step changes what the later ones must expect.
TEST_F(MigrationProgressViewTest, EachUpdateLeavesTheTextsThePersonReads) {
    serve();
    auto view = load();
    EXPECT_EQ(view->progressString(), S::localized("MIGRATION_STARTING"));
    EXPECT_TRUE(view->progressIndicator().indeterminate.get());
    EXPECT_FALSE(view->isDualComputerView());

    // The last five fields are what the person should see after the update, including what is
    // carried over from earlier steps, not only what the update itself holds.
    struct Step {
        const char* what;
        Value update;
        std::string status, files, time;
        bool determinate;
        double value;
    };
    const std::string files = S::formatted("MIGRATION_ENGINE_FILES_TRANSFERRED_TERSE", {"12,345"});
    // The first step raises 30 s to 60 and turns 5000000 into 5 MB. The second has no item counts,
    // so the file text stays. In the third, 125 s is above a minute and is kept, and a rate of 1
    // leaves 5 MB. In the fourth, phase 1 ignores the 60 percent, so the value stays at 50 from
    // the third, and the sub-description takes the place of the file text.
    const std::vector<Step> steps = {
        {"copying, 30 s left shows a minute, the rate formatted",
         Value::dictionary({{"CompletedItems", 12345}, {"TotalItems", 20000}, {"PhaseDescription", "Copying"},
                            {"CurrentPhase", 2}, {"OverallProgress", 40.0}, {"OverallTimeRemaining", 30},
                            {"SmoothedSizeRate", 5000000.0}}),
         "Copying", files, remaining(60, "5 MB"), true, 40},
        {"0 s left keeps the text; a missing description clears the status",
         Value::dictionary({{"CurrentPhase", 2}, {"OverallProgress", 45.0}, {"OverallTimeRemaining", 0}}), "", files,
         remaining(60, "5 MB"), true, 45},
        {"a rate of 1 keeps the last known rate",
         Value::dictionary({{"PhaseDescription", "Copying"}, {"CurrentPhase", 2}, {"OverallProgress", 50.0},
                            {"OverallTimeRemaining", 125}, {"SmoothedSizeRate", 1.0}}),
         "Copying", files, remaining(125, "5 MB"), true, 50},
        {"the pathing phase keeps the bar indeterminate and shows its sub-description",
         Value::dictionary({{"PhaseDescription", "Preparing"}, {"CurrentPhase", 1}, {"OverallProgress", 60.0},
                            {"PhaseSubDescription", "Making users"}}),
         "Preparing", "Making users", remaining(125, "5 MB"), false, 50},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Called directly and not as a service event, so the texts can be read at once. The
        // engine's own entry point, used after the completion below, is followed by a run of the
        // driver.
        view->handleProgressUpdate(step.update);
        EXPECT_EQ(view->progressString(), step.status);
        EXPECT_EQ(view->bytesRemainingString(), step.files);
        EXPECT_EQ(view->timeRemainingString(), step.time);
        EXPECT_EQ(!view->progressIndicator().indeterminate.get(), step.determinate);
        EXPECT_EQ(view->progressIndicator().doubleValue.get(), step.value);
        EXPECT_TRUE(view->progressIndicator().isShowing()) << "the bar stays on screen, determinate or not";
        // The view's string and the text on screen are checked separately, since one could change
        // without the other.
        EXPECT_EQ(driver.text(MigrationProgressViewController::kStatus), step.status);
    }
    // Only the first step held both counts, 12345 and 20000. The help text must therefore have
    // lasted through three updates without them.
    EXPECT_EQ(view->progressIndicator().accessibilityHelp.get(),
              S::formatted("MIGRATION_ENGINE_FILES_TRANSFERRED_DETAILED", {"12,345", "20,000"}));

    // The end: the full bar stays whatever arrives after it.
    view->migrationRequestCompletedState(1, 4, Value(platform::Array{}));
    driver.runUntilIdle();
    // An update that would have set the bar back to 10 and the status to Copying; the checks below
    // show that neither happens.
    view->engineProgressUpdate(Value::dictionary({{"PhaseDescription", "Copying"}, {"CurrentPhase", 2}, {"OverallProgress", 10.0}}));
    driver.runUntilIdle();
    EXPECT_EQ(view->progressIndicator().doubleValue.get(), 100);
    EXPECT_FALSE(view->progressIndicator().indeterminate.get());
    EXPECT_TRUE(view->progressIndicator().isShowing()) << "the full bar shows";
    EXPECT_EQ(view->progressString(), S::localized("MIGRATION_COMPLETING"));
    EXPECT_EQ(view->timeRemainingString(), "");
    EXPECT_TRUE(ended->heard.empty());
    // 4 seconds and then 1 make up the 5 exactly, so a report that comes too early and one that
    // comes too late both fail.
    driver.advance(4s);
    EXPECT_TRUE(ended->heard.empty()) << "the full bar shows for 5 seconds";
    driver.advance(1s);
    ASSERT_EQ(ended->heard.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // line begins with the states and leaves the list's description open.
    EXPECT_EQ(ended->heard[0].rfind("1 -> 4", 0), 0u) << ended->heard[0];
    // Once the end is handed over the bar goes back to indeterminate; the full bar lasts only for
    // the 5 seconds.
    EXPECT_TRUE(view->progressIndicator().indeterminate.get());
}

TEST_F(MigrationProgressViewTest, ServingAnotherComputerShowsThisComputerAlone) {
    serve();
    auto view = load(true);
    // The first status depends on the side: here it is the text about finding documents, where a
    // receiving computer starts with MIGRATION_STARTING.
    EXPECT_EQ(view->progressString(), S::localized("FILES_PREPARE_FINDING_SYS_DOCS"));
    EXPECT_EQ(view->targetName(), "Studio");
    EXPECT_FALSE(view->sourceName());
    EXPECT_FALSE(driver.isShown(MigrationProgressViewController::kSourceIcon));
}

TEST_F(MigrationProgressViewTest, AFinishedRequestAtLoadReadsAsCompletingAndShowsItsSource) {
    // Saved before serve() and load(), so that the view meets a request that is already over and
    // never sees an update for it.
    platform::services::migration::MigrationEngineRecord record;
    record.engineState = platform::migration::MigrationEngineState::Completed;
    record.request = Value::dictionary({{"Source", kSource}});
    ASSERT_TRUE(platform::services::migration::MigrationStateStore::save(record));
    serve();
    auto view = load();
    // The source reaches the view some time after load() returns, so the test pumps until the
    // second computer is there before it reads the name and the state.
    ASSERT_TRUE(pumpUntil([&] { return view->isDualComputerView(); }));
    EXPECT_EQ(view->progressString(), S::localized("MIGRATION_COMPLETING"));
    EXPECT_EQ(view->sourceName(), std::optional<std::string>(kSource));
    EXPECT_EQ(view->requestState(), 4u);
}

TEST_F(MigrationProgressViewTest, ASourceArrivingLaterFadesInAndTheTransfersEndIsHandedOverAfterFiveSeconds) {
    serve();
    auto view = load();
    EXPECT_FALSE(driver.isShown(MigrationProgressViewController::kSourceIcon));
    EXPECT_TRUE(driver.isShown(MigrationProgressViewController::kTargetIcon));
    // The transfer starts only after the view has been seen without a source, which makes the
    // icon's appearance a change on screen and not its first state.
    transfer();
    // The source's name and the completion are separate events of the service.
    ASSERT_TRUE(pumpUntil([&] {
        return view->progressCompleted() && driver.text(MigrationProgressViewController::kSourceName) == kSource;
    }));
    EXPECT_TRUE(view->isDualComputerView());
    auto* source = driver.find(MigrationProgressViewController::kSourceIcon);
    ASSERT_NE(source, nullptr);
    // alpha is the value the fade leads to and is 1 from the start; presentationAlpha is what is
    // on screen, and it is read only after the clock has moved 250 ms.
    EXPECT_EQ(source->alpha.get(), 1.0);
    driver.advance(250ms);
    EXPECT_EQ(source->presentationAlpha(), 1.0);
    EXPECT_EQ(driver.text(MigrationProgressViewController::kSourceName), kSource);
    EXPECT_TRUE(ended->heard.empty());
    // With the 250 ms above, more than 5 seconds have now passed since the completion, so the
    // report is due and must have come exactly once.
    driver.advance(5s);
    ASSERT_EQ(ended->heard.size(), 1u);
    EXPECT_EQ(ended->heard[0].rfind("1 -> 4", 0), 0u) << ended->heard[0];

    // Torn down, nothing more reaches it.
    view->tearDown();
    EXPECT_EQ(view->requestState(), 0u);
    // Given straight to the view, past the service. So it is the view itself that has to drop
    // updates after the teardown, not just the connection that falls silent.
    view->handleProgressUpdate(Value::dictionary({{"PhaseDescription", "late"}}));
    EXPECT_NE(view->progressString(), "late");
}

// The source goes away once its request is over: this computer stands alone
// again, the source's icon, arrow and name hidden and faded out.
TEST_F(MigrationProgressViewTest, TheSourceGoingAwayLeavesThisComputerAlone) {
    using V = MigrationProgressViewController;
    serve();
    auto view = load();
    transfer();
    ASSERT_TRUE(pumpUntil([&] { return view->isDualComputerView() && view->progressCompleted(); }));
    // Lets the fade-in finish first, so that an alpha of 0 further down can only come from the
    // source leaving.
    driver.advance(250ms);
    EXPECT_TRUE(driver.isShown(V::kArrow));
    // The hub acknowledges the finished request through a client of its own.
    auto hubsClient = platform::migration::MigrationProgressClient::make({}, bus.address());
    // Starts at -1 so that no answer yet differs from a refusal, which would store 0. It is atomic
    // because the callback may run on another thread than the one that waits.
    std::atomic<int> acknowledged{-1};
    hubsClient->acknowledgeCompletion([&](bool yes) { acknowledged = yes; });
    ASSERT_TRUE(pumpUntil([&] { return acknowledged != -1; }));
    ASSERT_EQ(acknowledged, 1);
    // The answer to the hub's client and the news to the view travel separately, so the view needs
    // a wait of its own.
    ASSERT_TRUE(pumpUntil([&] { return !view->isDualComputerView(); }));
    EXPECT_FALSE(view->sourceName());
    for (const char* gone : {V::kSourceIcon, V::kArrow, V::kSourceName}) {
        SCOPED_TRACE(gone);
        EXPECT_FALSE(driver.isShown(gone));
        // The controls stay in the window and can still be found; they are hidden and faded, not
        // removed, so they can be shown again.
        auto* shown = driver.find(gone);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->alpha.get(), 0.0);
    }
    EXPECT_TRUE(driver.isShown(V::kTargetIcon));
    // With the source gone, the name under the target icon is the text for this computer.
    EXPECT_EQ(driver.text(V::kTargetName), S::localized("MIGRATION_PROGRESS_THIS_KIVO"));
}

}  // namespace
