// The nearby-device enrollment pane and its flow item over a fake manager:
// the item runs while the manager wants enrollment and always sends the flow
// back; the pane mirrors the manager's state onto the window (buttons,
// status, background) as soon as it shows and on each change from any
// thread, presents one sheet at a time, and its forward button ("Back")
// abandons the enrollment. The power-off primitives go to the daemon.

#include "management/proximity/ProximityZeltEnrollmentFlowItem.h"
#include "management/proximity/ProximityZeltPowerOffPrimitives.h"
#include "management/proximity/ProximityZeltViewController.h"

#include "app/panes/NavigateItem.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/PaneHarness.h"
#include "support/RunLoopPump.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

using testing_support::FakeNeighbours;
using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;

// FakeNeighbours::all() comes without an enrollment manager, so it is put in here. The end of the
// first test uses all() alone to get a state in which the item cannot be made.
FakeNeighbours withEnrollment() {
    auto neighbours = FakeNeighbours::all();
    neighbours.proximityZeltEnrollment = std::make_shared<fakes::FakeProximityZeltEnrollmentManager>();
    return neighbours;
}

// Changes the fake's state on another thread, as the platform's manager may.
template <typename F>
void fromAnotherThread(F change) {
    // The thread is joined before the function returns, so lambdas may capture the caller's locals
    // by reference, and the change has been made once the call is over. What the change has queued
    // for the main loop still waits until the test pumps it.
    std::thread thread(std::move(change));
    thread.join();
}

TEST(ProximityZeltEnrollmentFlowItemTest, RunsWhileTheManagerWantsEnrollmentAndAlwaysGoesBack) {
    auto neighbours = withEnrollment();
    auto& manager = *neighbours.proximityZeltEnrollment;
    auto state = neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    const auto descriptor = ProximityZeltEnrollmentFlowItem::descriptor();
    // Comparing whole vectors also fails when a further type is listed, so widening the item's
    // range has to be matched here.
    EXPECT_EQ(descriptor.supportedPrimaryTypes, std::vector<HXPrimaryType>{HXPrimaryType::Pelwick});
    EXPECT_EQ(descriptor.supportedSecondaryTypes, std::vector<HXSecondaryType>{HXSecondaryType::None});
    auto item = descriptor.make(state);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->allowsNavigatingBack());

    // One item is asked three times. An answer remembered from the first call would fail on the
    // second, and the last false shows that a yes is not kept either.
    for (bool wanted : {false, true, false}) {
        manager.transition = wanted;
        int replies = 0;
        item->needsToRun([&](bool needed) {
            ++replies;
            EXPECT_EQ(needed, wanted);
        });
        // The loop is not pumped between the call and this check: when the manager already knows,
        // the answer comes before needsToRun returns, and it comes once.
        EXPECT_EQ(replies, 1);
    }
    for (Navigation navigation : {Navigation::Next, Navigation::Alternate, Navigation::Cancel, Navigation::Back}) {
        std::vector<Action> actions;
        item->flowItemCompleted(navigation, [&](Action action) { actions.push_back(action); });
        // Comparing the full list checks two things together: each navigation leads to Back, and
        // the completion is called once for each.
        EXPECT_EQ(actions, std::vector<Action>{Action::Back}) << static_cast<int>(navigation);
    }

    // Without the manager (a per-user run) the item cannot be built.
    auto unmanaged = FakeNeighbours::all().makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    // The factory reports a missing manager by returning null, so whoever calls make() has to
    // check the pointer before use.
    EXPECT_EQ(descriptor.make(unmanaged), nullptr);
}

// Until the manager knows what its nearby device wants, the needs-to-run
// answer waits (holding no thread), and then answers once, from what it
// came to know.
TEST(ProximityZeltEnrollmentFlowItemTest, NeedsToRunWaitsUntilTheManagerKnows) {
    // Both answers are tried because a wait that always ended in the same value would pass with
    // only one of them.
    for (bool wanted : {true, false}) {
        auto neighbours = withEnrollment();
        auto& manager = *neighbours.proximityZeltEnrollment;
        // With holdKnown set, the fake keeps the question open until knowTransition() is called.
        // It has to be set before needsToRun, or the answer would come at once.
        manager.holdKnown = true;
        auto item = ProximityZeltEnrollmentFlowItem::descriptor().make(
            neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None));
        ASSERT_TRUE(item);
        // The answer may arrive on the thread that calls knowTransition or later on the main loop.
        // The mutex makes the list usable in both cases, so the test does not depend on which one
        // it is.
        std::mutex mutex;
        std::vector<bool> answers;
        item->needsToRun([&](bool needed) {
            std::lock_guard lock(mutex);
            answers.push_back(needed);
        });
        {
            // The inner scope gives the lock back before the manager is told. If it were still
            // held, a callback on the other thread would wait for the mutex while this thread
            // waits in join(), and neither could go on.
            std::lock_guard lock(mutex);
            EXPECT_TRUE(answers.empty()) << "nothing is known yet";
        }
        fromAnotherThread([&] { manager.knowTransition(wanted); });
        // The predicate takes the lock anew on each try, so the callback can get in between two
        // tries.
        ASSERT_TRUE(testing_support::pumpUntil([&] {
            std::lock_guard lock(mutex);
            return !answers.empty();
        }));
        std::lock_guard lock(mutex);
        // The whole list is compared, so a second answer that had arrived by now would fail as
        // well as a wrong one.
        EXPECT_EQ(answers, std::vector<bool>{wanted});
    }
}

class ProximityZeltPaneTest : public ::testing::Test {
protected:
    // The manager's state has to be set before this call if the pane is to find it on showing. The
    // result is null when the pane did not show or is of another class, which is why callers
    // assert on it before using it.
    std::shared_ptr<ProximityZeltViewController> show() {
        if (!harness.show(ProximityZeltEnrollmentFlowItem::descriptor())) return nullptr;
        harness.settle();
        return std::dynamic_pointer_cast<ProximityZeltViewController>(harness.pane());
    }
    platform::ui::OnboardingTemplateContainer& container() { return *harness.controller->containerView(); }

    // The harness must stay above the manager: members are initialised in the order of
    // declaration, and the reference below is bound to an object that the harness owns.
    PaneHarness harness{withEnrollment()};
    fakes::FakeProximityZeltEnrollmentManager& manager = *harness.neighbours.proximityZeltEnrollment;
};

TEST_F(ProximityZeltPaneTest, TheManagersStateIsOnTheWindowAsSoonAsThePaneShowsAndFollowsEachChange) {
    // Everything is set before show(), so the first group of checks passes only if the pane reads
    // the present values when it appears instead of waiting for the next change.
    manager.transition = true;
    manager.forwardHidden.set(false);
    manager.backwardHidden.set(false);
    manager.linkHidden.set(false);
    manager.status.set(std::string("Waiting for the nearby device"));
    manager.background.set(platform::ui::Color::srgb(0.1, 0.2, 0.3));
    auto pane = show();
    ASSERT_TRUE(pane);
    EXPECT_EQ(harness.current(), "ProximityZelt");
    EXPECT_EQ(pane->logicalSection(), "ProximityZelt");
    EXPECT_EQ(pane->templateView(), manager.screen) << "the manager's screen is the pane's template";
    EXPECT_TRUE(manager.calls.contains("startTemplateViewIfNeeded"));
    EXPECT_TRUE(pane->isObserving());

    // The initial values, delivered at once.
    EXPECT_FALSE(pane->forwardNavigateItem()->hidden());
    EXPECT_EQ(pane->forwardNavigateItem()->title(), "Back");
    EXPECT_FALSE(pane->backwardNavigateItem()->hidden());
    // The manager's link is the window's alternate button, so linkHidden is what this item
    // follows.
    EXPECT_FALSE(pane->alternateNavigateItem()->hidden());
    // The controls are off while the manager has a status text. Once the status is set to nullopt
    // further down, they are on again and the text is empty.
    EXPECT_FALSE(container().controlsEnabled());
    EXPECT_EQ(container().statusText(), "Waiting for the nearby device");
    EXPECT_TRUE(container().isSpinnerShowing()) << "the spinner shows at once";
    EXPECT_EQ(container().view().layer().backgroundColor(), std::optional(platform::ui::Color::srgb(0.1, 0.2, 0.3)));

    // Changes from another thread reach the window through the main queue.
    fromAnotherThread([&] {
        manager.forwardHidden.set(true);
        manager.backwardHidden.set(true);
        manager.linkHidden.set(true);
        manager.status.set(std::nullopt);
        manager.background.set(std::nullopt);
    });
    // The other thread has been joined, so all five values are already changed. The window still
    // shows the old ones because updates wait in the main queue, which does not run until
    // settle().
    EXPECT_FALSE(pane->forwardNavigateItem()->hidden()) << "nothing changes off the main queue";
    harness.settle();
    EXPECT_TRUE(pane->forwardNavigateItem()->hidden());
    EXPECT_TRUE(pane->backwardNavigateItem()->hidden());
    EXPECT_TRUE(pane->alternateNavigateItem()->hidden());
    EXPECT_TRUE(container().controlsEnabled());
    EXPECT_EQ(container().statusText(), "");
    EXPECT_EQ(container().view().layer().backgroundColor(), std::nullopt);

    // Leaving the pane ends the observation and clears the background.
    fromAnotherThread([&] { manager.background.set(platform::ui::Color::black()); });
    harness.settle();
    pane->didBecomeInvisible();
    EXPECT_FALSE(pane->isObserving());
    EXPECT_TRUE(manager.calls.contains("stopTemplateViewIfNeeded"));
    EXPECT_EQ(container().view().layer().backgroundColor(), std::nullopt);
    // The button was last hidden, so a surviving observer would show it again on this change.
    // Settling afterwards gives a late delivery its chance to arrive before the check.
    fromAnotherThread([&] { manager.forwardHidden.set(false); });
    harness.settle();
    EXPECT_TRUE(pane->forwardNavigateItem()->hidden()) << "a change after the pane left is not mirrored";
}

TEST_F(ProximityZeltPaneTest, TheForwardButtonReadsBackAndAbandonsTheEnrollment) {
    manager.transition = true;
    auto pane = show();
    ASSERT_TRUE(pane);
    // The harness names the button by its place, not its title: kContinueButton presses the
    // forward button even though it reads "Back" here.
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Back);
    EXPECT_EQ(manager.calls.count("userCancelled"), 1u);
    // The flow item answers needsToRun from this value. If it stayed true, the next step forward
    // from the previous pane would bring the person straight back to the enrollment they gave up.
    EXPECT_FALSE(manager.transition.load()) << "the enrollment is not offered again";
}

TEST_F(ProximityZeltPaneTest, ASecondSheetReplacesTheFirst) {
    manager.transition = true;
    auto pane = show();
    ASSERT_TRUE(pane);
    // The manager holds its delegate weakly, so lock() gives null when no pane is set or the pane
    // is gone. The local pointer keeps the delegate alive for the calls below.
    auto delegate = manager.presentationDelegate.lock();
    ASSERT_TRUE(delegate) << "the pane presents the manager's sheets";
    auto first = std::make_shared<platform::ui::ViewController>();
    auto second = std::make_shared<platform::ui::ViewController>();
    delegate->proximityZeltEnrollmentManagerNeedsToDisplayViewController(first);
    harness.settle();
    auto* window = harness.controller->window();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->attachedSheet(), nullptr);
    // The sheet is matched by the address of its content view, which tells the two otherwise equal
    // controllers apart.
    EXPECT_EQ(window->attachedSheet()->contentView(), &first->view());
    // The first sheet is not dismissed here. Taking it down is left to the pane.
    delegate->proximityZeltEnrollmentManagerNeedsToDisplayViewController(second);
    harness.settle();
    ASSERT_NE(window->attachedSheet(), nullptr);
    EXPECT_EQ(window->attachedSheet()->contentView(), &second->view());
    // The list must hold the second controller alone. With the first still in it, the new sheet
    // would merely cover the old one.
    EXPECT_EQ(pane->presentedViewControllers(), std::vector<std::shared_ptr<platform::ui::ViewController>>{second});
}

// A run of two panes: the nearby-device enrollment pane follows the first;
// leaving it forward (its "Back") or back returns to the first pane.
class FirstPaneItem : public HXFlowItem {
public:
    // The pane is made on first use and then kept, so coming back to this item gives the same
    // controller. Its identifier is what harness.current() and waitForIdlePane() compare.
    std::shared_ptr<PelwickViewController> viewController() override {
        if (!pane_) {
            pane_ = std::make_shared<PelwickViewController>();
            pane_->setIdentifier("FirstPane");
        }
        return pane_;
    }

private:
    std::shared_ptr<PelwickViewController> pane_;
};

TEST(ProximityZeltRunTest, LeavingThePaneEitherWayReturnsToThePreviousPane) {
    PaneHarness harness(withEnrollment());
    auto& manager = *harness.neighbours.proximityZeltEnrollment;
    manager.transition = true;
    // The back button has to be visible because this run presses it, unlike the tests that only
    // use the forward one.
    manager.backwardHidden.set(false);
    auto registry = std::make_shared<HXFlowItemRegistry>();
    HXFlowItemDescriptor first;
    // Country is only a kind to register under; the factory below decides what is really shown.
    first.kind = HXFlowItemKind::Country;
    first.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    first.supportedSecondaryTypes = {HXSecondaryType::None};
    first.make = [](const std::shared_ptr<SetupStateManager>&) { return std::make_shared<FirstPaneItem>(); };
    registry->registerDescriptor(first);
    registry->registerDescriptor(ProximityZeltEnrollmentFlowItem::descriptor());
    ASSERT_TRUE(harness.start(registry));
    ASSERT_EQ(harness.current(), "FirstPane");

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForIdlePane("ProximityZelt"));
    ASSERT_TRUE(harness.press(PaneHarness::kBackButton));
    ASSERT_TRUE(harness.waitForIdlePane("FirstPane"));
    // Back leaves the manager's transition true, and the second pass depends on that: the
    // enrollment pane has to come up once more when Continue is pressed again.
    EXPECT_EQ(manager.calls.count("userCancelled"), 0u) << "Back leaves the enrollment offered";

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForIdlePane("ProximityZelt"));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));  // the button that reads "Back"
    ASSERT_TRUE(harness.waitForIdlePane("FirstPane"));
    // The count was 0 after the first pass, so this one call belongs to the forward button.
    EXPECT_EQ(manager.calls.count("userCancelled"), 1u);
}

TEST(ProximityZeltPowerOffPrimitivesTest, ShutDownAndRestartGoToTheDaemonAndTheAnswerIsLogged) {
    // A null call means that the daemon must not be asked at all. The member pointer lets one loop
    // drive both operations.
    struct Case {
        const char* name;
        bool withDaemon;
        bool answer;
        void (ProximityZeltPowerOffPrimitives::*operation)();
        const char* call;
        const char* logged;
    };
    using P = ProximityZeltPowerOffPrimitives;
    // Refusal and a missing daemon log the same line and differ only in the expected call. The
    // rows without a daemon keep answer true, so their 0 cannot come from the fake's answer.
    const Case cases[] = {
        {"shut down", true, true, &P::shutDown, "shutdown", "Shutdown success: 1"},
        {"shut down refused", true, false, &P::shutDown, "shutdown", "Shutdown success: 0"},
        {"shut down without a daemon", false, true, &P::shutDown, nullptr, "Shutdown success: 0"},
        {"restart", true, true, &P::reboot, "restart", "Restart success: 1"},
        {"restart refused", true, false, &P::reboot, "restart", "Restart success: 0"},
        {"restart without a daemon", false, true, &P::reboot, nullptr, "Restart success: 0"},
    };
    for (const auto& c : cases) {
        // The capture is made anew for each case, so a line logged by an earlier row cannot
        // satisfy a later one.
        platform::log::Capture log;
        auto daemon = std::make_shared<fakes::FakeSystemAdministration>();
        daemon->answer = c.answer;
        // The fake exists even when null is passed, so its empty call list can be checked
        // afterwards.
        ProximityZeltPowerOffPrimitives primitives(c.withDaemon ? daemon : nullptr);
        (primitives.*c.operation)();
        if (c.call)
            EXPECT_EQ(daemon->calls.lines(), std::vector<std::string>{c.call}) << c.name;
        else
            EXPECT_TRUE(daemon->calls.lines().empty()) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name;
    }
}

}  // namespace
