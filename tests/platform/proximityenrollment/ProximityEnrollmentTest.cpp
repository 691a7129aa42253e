// The nearby-device enrollment stand-in: its script read from the machine's
// services file (defaults for what is missing or of the wrong type), the
// nearby device's request on the manual clock once the machine broadcasts,
// the screen with its Shut Down and Restart buttons, and the scripted sheets
// presented one after another.

#include "platform/proximityenrollment/ProximityEnrollmentBroadcaster.h"
#include "platform/proximityenrollment/ProximityEnrollmentManager.h"
#include "platform/proximityenrollment/ProximityEnrollmentScriptSource.h"
#include "platform/proximityenrollment/ProximityEnrollmentSheetController.h"

#include "platform/ui/View.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "platform/ui/testing/UITestDriver.h"
#include "platform/log/Log.h"
#include "support/RunLoopPump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace platform::proximityenrollment;
using platform::Value;
using namespace std::chrono_literals;

// A script source that answers when the test says, from another thread, as
// the bus client does.
class HeldSource : public ProximityEnrollmentScriptSource {
public:
    void requestScript(std::function<void(ProximityEnrollmentScript)> reply) override {
        // Nothing is answered here: the reply is kept until the test calls answer(), so a manager
        // can be examined for as long as needed in the state before its script has come.
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(reply));
    }
    std::size_t asked() {
        std::lock_guard lock(mutex_);
        return replies_.size();
    }
    // Runs the first reply kept, on a thread of its own, and joins it. When this returns the reply
    // has run to its end, so a test may check its effects on the next line. Something must have
    // asked first, since at(0) throws on an empty list. The reply stays in the list.
    void answer(ProximityEnrollmentScript script) {
        std::function<void(ProximityEnrollmentScript)> reply;
        {
            // The lock covers the copy and no more. The reply runs outside it, so a reply that
            // asked this source again would not block on a mutex already held.
            std::lock_guard lock(mutex_);
            reply = replies_.at(0);
        }
        // Capturing by reference holds because join() comes before the end of the function: script
        // and reply outlive the thread.
        std::thread([&] { reply(std::move(script)); }).join();
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void(ProximityEnrollmentScript)>> replies_;
};

// One object takes the three parts the manager calls out to: presenting sheets, moving into
// enrollment, and switching the machine off or restarting it. It notes the calls and does nothing
// else, so a click on Shut Down adds a word to a list.
class RecordingDelegates : public ProximityEnrollmentPresentationDelegate,
                           public ProximityEnrollmentTransitionDelegate,
                           public PowerOffPrimitives {
public:
    void proximityEnrollmentManagerNeedsToDisplayViewController(
        std::shared_ptr<platform::ui::ViewController> viewController) override {
        // A controller of another type becomes a null entry. It still counts in size(), so the
        // tests look into the entry as well as at the count.
        presented.push_back(std::dynamic_pointer_cast<ProximityEnrollmentSheetController>(viewController));
    }
    void proximityEnrollmentManagerRequestsTransition() override { ++transitions; }
    void shutDown() override { power.push_back("shutDown"); }
    void reboot() override { power.push_back("reboot"); }

    // Holding the sheets here keeps them alive after the next one is presented, which lets a test
    // press the button of an earlier sheet again.
    std::vector<std::shared_ptr<ProximityEnrollmentSheetController>> presented;
    int transitions = 0;
    std::vector<std::string> power;
};

TEST(ProximityEnrollmentScriptTest, ReadsTheScriptWithADefaultForWhatIsMissingOrWrong) {
    // An empty dictionary shows the defaults alone: the forward item visible, the backward and
    // link items hidden, both power buttons offered, and no request from a nearby device.
    const auto defaults = ProximityEnrollmentScript::fromValue(Value::dictionary({}));
    EXPECT_FALSE(defaults.movesIntoEnrollment);
    EXPECT_FALSE(defaults.requestAfterSeconds);
    EXPECT_FALSE(defaults.forwardNavigateItemHidden);
    EXPECT_TRUE(defaults.backwardNavigateItemHidden);
    EXPECT_TRUE(defaults.linkNavigateItemHidden);
    EXPECT_TRUE(defaults.offersShutDown);
    EXPECT_TRUE(defaults.offersRestart);

    const auto script = ProximityEnrollmentScript::fromValue(Value::dictionary({
        {"MovesIntoEnrollment", true},
        {"RequestAfterSeconds", 2},
        {"Title", "Join Acme"},
        {"ForwardNavigateItemHidden", true},
        {"LinkNavigateItemHidden", "no"},  // not a boolean: the default
        {"StatusMessage", "Waiting"},
        {"BillboardBackgroundColor", Value(platform::Array{0.5, 0.25, 1})},
        {"Sheets", Value(platform::Array{Value::dictionary({{"Title", "Terms"}, {"Message", "Read"}}),
                                         Value("not a sheet")})},
        {"OffersRestart", false},
    }));
    EXPECT_TRUE(script.movesIntoEnrollment);
    // The file may hold a whole number where seconds are meant: the integer 2 is read as 2.0.
    EXPECT_EQ(script.requestAfterSeconds, 2.0);
    EXPECT_EQ(script.title, "Join Acme");
    EXPECT_TRUE(script.forwardNavigateItemHidden);
    // The default of this flag is true, so true here means that the text "no" was ignored. Had it
    // been converted to a boolean false, the link would show.
    EXPECT_TRUE(script.linkNavigateItemHidden);
    EXPECT_EQ(script.statusMessage, "Waiting");
    // Three components make an opaque colour, with 1 added as the alpha. The integer 1 is taken
    // among the fractions.
    EXPECT_EQ(script.billboardBackgroundColor, platform::ui::Color::srgb(0.5, 0.25, 1, 1));
    // Two entries go in and one comes out: the plain text is skipped without costing the valid
    // sheet beside it. The check is fatal because the next lines index the list.
    ASSERT_EQ(script.sheets.size(), 1u);
    EXPECT_EQ(script.sheets[0].title, "Terms");
    // The sheet names no button, so it gets "OK".
    EXPECT_EQ(script.sheets[0].button, "OK");
    EXPECT_TRUE(script.offersShutDown);
    EXPECT_FALSE(script.offersRestart);

    // A colour out of range, a negative delay and a file of another shape.
    const auto odd = ProximityEnrollmentScript::fromValue(Value::dictionary(
        {{"BillboardBackgroundColor", Value(platform::Array{2, 0, 0})}, {"RequestAfterSeconds", -1}}));
    // A component of 2 is not clamped to 1: the whole colour is dropped. The negative delay
    // likewise becomes no request at all, not an immediate one.
    EXPECT_FALSE(odd.billboardBackgroundColor);
    EXPECT_FALSE(odd.requestAfterSeconds);
    EXPECT_FALSE(ProximityEnrollmentScript::fromValue(Value("not a dictionary")).movesIntoEnrollment);
}

class ProximityEnrollmentManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<ProximityEnrollmentManager> make(ProximityEnrollmentScript script) {
        // The delay has to be read before the next statement moves the script into the manager;
        // afterwards the script's contents can't be relied on.
        auto broadcaster = std::make_shared<ProximityEnrollmentBroadcaster>(script.requestAfterSeconds);
        auto manager = ProximityEnrollmentManager::make(broadcaster, delegates, std::move(script));
        manager->setViewControllerPresentationDelegate(delegates);
        manager->setTransitionDelegate(delegates);
        return manager;
    }

    // Time passes for the manager as far as a test advances it, so delays of many seconds cost no
    // waiting.
    platform::ui::UITestDriver driver;
    std::shared_ptr<RecordingDelegates> delegates = std::make_shared<RecordingDelegates>();
};

TEST_F(ProximityEnrollmentManagerTest, ANearbyDeviceAsksOnceTheMachineBroadcastsAndACancellationEndsIt) {
    ProximityEnrollmentScript script;
    script.requestAfterSeconds = 3;
    auto manager = make(script);
    // Ten seconds are well past the delay of 3, so the answer below shows that the delay is not
    // counted from the making of the manager.
    driver.advance(std::chrono::seconds(10));
    EXPECT_FALSE(manager->shouldMoveIntoEnrollment()) << "nobody hears a machine that does not broadcast";

    // Starting twice must plan a single request: the count of transitions further down is 1, not
    // 2.
    manager->startBroadcasting();
    manager->startBroadcasting();
    driver.advance(std::chrono::seconds(2));
    EXPECT_FALSE(manager->shouldMoveIntoEnrollment());
    // 2 + 1 reaches the 3 seconds exactly, after the check at 2 found nothing. Running until idle
    // then lets the work that came due finish before the result is read.
    driver.advance(std::chrono::seconds(1));
    driver.runUntilIdle();
    EXPECT_TRUE(manager->shouldMoveIntoEnrollment());
    EXPECT_EQ(delegates->transitions, 1);

    manager->userCancelled();
    EXPECT_FALSE(manager->shouldMoveIntoEnrollment());
    // Long enough for another delay of 3 seconds to pass, so the unchanged count shows that a
    // cancellation leaves no new request planned.
    driver.advance(std::chrono::seconds(10));
    EXPECT_EQ(delegates->transitions, 1);
}

TEST_F(ProximityEnrollmentManagerTest, TheScreenOffersShutDownAndRestartByNameAndPublishesItsScriptedState) {
    ProximityEnrollmentScript script;
    // With this flag the answer is true from the start: no broadcast and no request is needed.
    script.movesIntoEnrollment = true;
    script.title = "Join Acme";
    script.statusMessage = "Waiting";
    // The opposite of the default, so that the check below can tell a scripted value from an
    // untouched one.
    script.linkNavigateItemHidden = false;
    auto manager = make(script);
    EXPECT_TRUE(manager->shouldMoveIntoEnrollment());
    EXPECT_EQ(manager->statusMessage(), std::optional<std::string>("Waiting"));
    EXPECT_FALSE(manager->isLinkNavigateItemHidden());

    auto screen = manager->templateView();
    ASSERT_TRUE(screen);
    EXPECT_EQ(manager->templateView(), screen) << "made once";
    EXPECT_EQ(screen->title(), "Join Acme");
    auto* content = screen->contentView();
    ASSERT_NE(content, nullptr);
    std::vector<platform::ui::Button*> buttons;
    // Looks at the direct subviews and skips what is no button. The order of the subviews is the
    // order the checks below rely on; a button nested deeper would not be found.
    for (const auto& view : content->subviews())
        if (auto* button = dynamic_cast<platform::ui::Button*>(view.get())) buttons.push_back(button);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->accessibilityName(), "Shut Down");
    EXPECT_EQ(buttons[0]->accessibilityIdentifier(), ProximityEnrollmentManager::kShutDownButtonIdentifier);
    EXPECT_EQ(buttons[1]->accessibilityName(), "Restart");
    buttons[0]->performClick();
    buttons[1]->performClick();
    // Comparing the whole list shows that each button reached its own action, once and in the
    // order of the clicks.
    EXPECT_EQ(delegates->power, (std::vector<std::string>{"shutDown", "reboot"}));
}

TEST_F(ProximityEnrollmentManagerTest, TheSheetsArePresentedInOrderOnceTheScreenStarts) {
    ProximityEnrollmentScript script;
    script.sheets = {{"Terms", "Read these", "Next"}, {"Done", "All set", "OK"}};
    auto manager = make(script);
    EXPECT_TRUE(delegates->presented.empty());
    // The second start must not present the first sheet again, hence exactly one entry below.
    manager->startTemplateViewIfNeeded();
    manager->startTemplateViewIfNeeded();
    ASSERT_EQ(delegates->presented.size(), 1u);
    EXPECT_EQ(delegates->presented[0]->sheet().title, "Terms");
    // Pressing a sheet's button is what brings the next one, and it does so within the call: the
    // check follows without running the driver.
    delegates->presented[0]->pressButton();
    ASSERT_EQ(delegates->presented.size(), 2u);
    EXPECT_EQ(delegates->presented[1]->sheet().title, "Done");
    delegates->presented[1]->pressButton();  // the last one closes itself
    EXPECT_EQ(delegates->presented.size(), 2u);

    // A stopped screen presents nothing more.
    manager->stopTemplateViewIfNeeded();
    // This same press brought up "Done" before the stop; now the count stays at 2.
    delegates->presented[0]->pressButton();
    EXPECT_EQ(delegates->presented.size(), 2u);
}

// The machine's manager is made before its script is known: it starts from
// the defaults, waits for nothing, and takes the script when it comes: its
// state, and a nearby device's request planned from when it came.
TEST_F(ProximityEnrollmentManagerTest, TheMachinesManagerStartsFromTheDefaultsAndTakesItsScriptWhenItComes) {
    auto source = std::make_shared<HeldSource>();
    auto manager = ProximityEnrollmentManager::makeWithSource(delegates, source);
    manager->setTransitionDelegate(delegates);
    EXPECT_EQ(source->asked(), 1u) << "asked at once";
    EXPECT_FALSE(manager->isScriptKnown());
    EXPECT_FALSE(manager->shouldMoveIntoEnrollment());
    EXPECT_TRUE(manager->isBackwardNavigateItemHidden());
    // Atomic because the callback may run on the thread that delivers the script, while the test
    // reads the count on its own.
    std::atomic<int> known{0};
    manager->whenScriptKnown([&] { ++known; });
    manager->startBroadcasting();
    // Broadcasting under the defaults plans no request, as they have no delay. Ten seconds also
    // stay below the 120 the manager waits for its source, so the script can still be taken.
    driver.advance(10s);
    EXPECT_EQ(known, 0);

    ProximityEnrollmentScript script;
    script.requestAfterSeconds = 3;
    script.title = "Join Acme";
    script.statusMessage = "Waiting";
    script.backwardNavigateItemHidden = false;
    source->answer(script);
    EXPECT_EQ(known, 1);
    EXPECT_TRUE(manager->isScriptKnown());
    EXPECT_EQ(manager->statusMessage(), std::optional<std::string>("Waiting"));
    EXPECT_FALSE(manager->isBackwardNavigateItemHidden());
    manager->whenScriptKnown([&] { ++known; });
    EXPECT_EQ(known, 2) << "at once, once known";

    // The broadcast began at 0 s and the script came at 10 s. Counted from the broadcast, the
    // request would have been due at 3 s and this would already be true; counted from the script
    // it is due at 13 s.
    EXPECT_FALSE(manager->shouldMoveIntoEnrollment());
    driver.advance(3s);
    driver.runUntilIdle();
    EXPECT_TRUE(manager->shouldMoveIntoEnrollment()) << "the device asks 3 s after the script came";
    EXPECT_EQ(delegates->transitions, 1);
    EXPECT_EQ(manager->templateView()->title(), "Join Acme");

    // A script that moves into enrollment from the start.
    auto second = std::make_shared<HeldSource>();
    auto enrolling = ProximityEnrollmentManager::makeWithSource(delegates, second);
    ProximityEnrollmentScript asked;
    asked.movesIntoEnrollment = true;
    second->answer(asked);
    EXPECT_TRUE(enrolling->shouldMoveIntoEnrollment());
}

// Whoever finds the script known, even while the manager is still taking
// it (here: from an observer of a property it publishes), gets the answer.
TEST_F(ProximityEnrollmentManagerTest, TheAnswerIsInPlaceWhenTheScriptCountsAsKnown) {
    auto source = std::make_shared<HeldSource>();
    auto manager = ProximityEnrollmentManager::makeWithSource(delegates, source);
    // Empty until the callback runs, so a callback that was never called can be told from one that
    // read false.
    std::optional<bool> answerWhenKnown;
    auto watching = manager->statusMessage.observe([&](const std::optional<std::string>&) {
        // Asked from inside the observer, while the script is being taken over. The manager must
        // set its answer before it counts the script as known; in the other order this callback
        // would read the default, false.
        manager->whenScriptKnown([&] { answerWhenKnown = manager->shouldMoveIntoEnrollment(); });
    });
    ProximityEnrollmentScript script;
    script.movesIntoEnrollment = true;
    script.statusMessage = "Waiting";
    source->answer(script);
    EXPECT_EQ(answerWhenKnown, std::optional<bool>(true));
}

TEST_F(ProximityEnrollmentManagerTest, ASourceThatNeverAnswersLeavesTheDefaultsOnceTheBoundHasPassed) {
    platform::log::Capture log;
    auto source = std::make_shared<HeldSource>();
    auto manager = ProximityEnrollmentManager::makeWithSource(delegates, source);
    std::atomic<int> known{0};
    manager->whenScriptKnown([&] { ++known; });
    // One second short of the bound, and the next step reaches 120 exactly, so the two checks fix
    // the limit on both sides.
    driver.advance(119s);
    EXPECT_EQ(known, 0);
    driver.advance(1s);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return known == 1; }));
    EXPECT_TRUE(manager->isScriptKnown());
    EXPECT_FALSE(manager->shouldMoveIntoEnrollment());
    EXPECT_TRUE(log.contains("No nearby-device enrollment script came within 120 s; keeping the defaults"));

    // This script would turn the answer to true if it were taken. The source still holds the
    // reply, so it can be delivered after the manager has settled on the defaults; the callback
    // must not run a second time either.
    ProximityEnrollmentScript late;
    late.movesIntoEnrollment = true;
    source->answer(late);
    EXPECT_FALSE(manager->shouldMoveIntoEnrollment()) << "a late answer changes nothing";
    EXPECT_EQ(known, 1);
}

}  // namespace
