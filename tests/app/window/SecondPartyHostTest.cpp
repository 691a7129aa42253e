// The host of another component's setup screen: what each operation of
// HXSecondPartyHost does to the pane's items and template, how the stored
// actions answer the window's requests, and the status display. The pane is
// shown by its own flow item in the real window through the pane harness,
// and the buttons are pressed as a person presses them.

#include "app/panes/HXSecondPartyHostViewController.h"
#include "app/panes/NavigateItem.h"
#include "flow/engine/HXFlowItem.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;

// Shows a pane that hosts another component's screen in the real window and checks what each host
// operation does to the navigation items, the template text and the window's container. A
// descriptor wraps the pane in a flow item, and the fixture's constructor has the harness show
// that item. The tests then press real buttons or call the request methods directly. A request
// answers through a handler whose proceed flag says whether navigation may go on. Changes to the
// Back button are applied later on the main queue, so idle() must run before they are checked.
class HostedPane : public HXSecondPartyHostViewController {
public:
    static constexpr const char* kIdentifier = "SecondPartyHost";
    HostedPane() : HXSecondPartyHostViewController(std::string()) {
        setIdentifier(kIdentifier);
        // The template starts with text, so a title or body that is later expected to be empty
        // must really have been cleared.
        setTemplateView(std::make_shared<platform::ui::OnboardingTemplateView>("Old title", "Old body"));
    }
};

// The item of a kind whose pane hosts another component (the cloud-account
// sign-in): it keeps the contract's defaults.
class HostItem : public HXFlowItem {
public:
    explicit HostItem(std::shared_ptr<HostedPane> pane) : pane_(std::move(pane)) {}
    std::shared_ptr<PelwickViewController> viewController() override { return pane_; }

private:
    std::shared_ptr<HostedPane> pane_;
};

// The factory captures the pane by value and ignores the state manager, so an item made from this
// descriptor returns the very pane the fixture holds. That is why tests can change the pane
// directly and see the effect in the window.
HXFlowItemDescriptor hostDescriptor(std::shared_ptr<HostedPane> pane) {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::CorvaneAccountSignIn;
    descriptor.make = [pane](const std::shared_ptr<SetupStateManager>&) { return std::make_shared<HostItem>(pane); };
    return descriptor;
}

// The count tells one answer from none or several, while proceed keeps just the latest answer. It
// starts as false, so a handler that was never called cannot look like permission to proceed.
struct Answer {
    int count = 0;
    bool proceed = false;
};

class SecondPartyHostTest : public ::testing::Test {
protected:
    // Both members have their initialisers below, so harness and pane exist before this body runs.
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow;
    // after a failure here the test body still runs.
    SecondPartyHostTest() { EXPECT_TRUE(harness.show(hostDescriptor(pane))) << "the host pane was not shown"; }

    void idle() { harness.settle(); }
    // The returned handler holds a reference to the answer, so the Answer must outlive every call
    // to it. Here they are locals declared before the request is made.
    ViewNavigating::NavigationHandler recorder(Answer& answer) {
        return [&answer](ViewNavigating&, bool proceed) {
            ++answer.count;
            answer.proceed = proceed;
        };
    }

    PaneHarness harness;
    std::shared_ptr<HostedPane> pane = std::make_shared<HostedPane>();
};

TEST_F(SecondPartyHostTest, ThePaneIsShownByItsItemInTheWindow) {
    EXPECT_EQ(harness.current(), HostedPane::kIdentifier);
    EXPECT_EQ(harness.pane(), pane);
    EXPECT_EQ(pane->windowController(), harness.controller);
}

// A stored action takes the place of navigation: the press runs it once and the flow item reports
// no completion, so the same pane stays current.
TEST_F(SecondPartyHostTest, ContinueRunsTheStoredActionAndStaysOnThePane) {
    int runs = 0;
    pane->setAssistantNextButtonAction([&] { ++runs; });
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    // Completions are counted after the pane is idle again, so a completion that comes late from
    // the press would still be seen.
    ASSERT_TRUE(harness.waitForIdlePane(HostedPane::kIdentifier));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(harness.completions(), 0u);
}

TEST_F(SecondPartyHostTest, FinishedContinueCompletesTheItemForward) {
    int runs = 0;
    pane->setAssistantNextButtonAction([&] { ++runs; });
    // The action is stored first and finishing comes second, so this call has to make the press
    // ignore the action. The press then leaves runs at 0 and completes the item with Forward.
    pane->secondPartySetupComplete();
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(harness.completion(), Action::Forward);
}

TEST_F(SecondPartyHostTest, WithoutActionOrMenuEveryRequestIsAnsweredAndMayProceed) {
    Answer forward, back, alternate, cancel;
    pane->forwardPaneWithHandler(recorder(forward));
    pane->backwardPaneWithHandler(recorder(back));
    pane->alternatePaneWithHandler(recorder(alternate));
    pane->cancelPaneWithHandler(recorder(cancel));
    // Each request has its own Answer, so a handler that was called twice or skipped shows up on
    // the request it belongs to.
    for (const Answer* a : {&forward, &back, &alternate, &cancel}) {
        EXPECT_EQ(a->count, 1);
        EXPECT_TRUE(a->proceed);
    }
}

TEST_F(SecondPartyHostTest, AStoredActionRunsInsteadOfNavigating) {
    // Pairs the setter of one button's action with the request that button makes. Both are member
    // pointers to the base interfaces, so the loop below can apply them to the same pane.
    struct Road {
        void (HXSecondPartyHost::*store)(HXSecondPartyHost::ButtonAction);
        void (ViewNavigating::*request)(ViewNavigating::NavigationHandler);
    };
    const Road roads[] = {
        {&HXSecondPartyHost::setAssistantNextButtonAction, &ViewNavigating::forwardPaneWithHandler},
        {&HXSecondPartyHost::setAssistantPreviousButtonAction, &ViewNavigating::backwardPaneWithHandler},
        {&HXSecondPartyHost::setAssistantAlternateButtonAction, &ViewNavigating::alternatePaneWithHandler},
        {&HXSecondPartyHost::setAssistantCancelButtonAction, &ViewNavigating::cancelPaneWithHandler},
    };
    // Each road is walked twice with the same Answer. With the action stored, the request runs it
    // and answers false: runs is 1 and count is 1. With the action cleared by nullptr, runs stays
    // at 1 and proceed turns true, which shows that the second request was answered as well.
    for (const auto& road : roads) {
        int runs = 0;
        Answer answer;
        ((*pane).*road.store)([&] { ++runs; });
        ((*pane).*road.request)(recorder(answer));
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(answer.count, 1);
        EXPECT_FALSE(answer.proceed);
        ((*pane).*road.store)(nullptr);
        ((*pane).*road.request)(recorder(answer));
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(answer.proceed);
    }
}

TEST_F(SecondPartyHostTest, FinishingClearsTheContinueAction) {
    int runs = 0;
    pane->setAssistantNextButtonAction([&] { ++runs; });
    pane->secondPartySetupComplete();
    // Finishing drops the stored action itself, so the forward request below finds nothing to run
    // and answers true, just as on a pane that never had an action.
    EXPECT_FALSE(pane->nextButtonAction());
    Answer answer;
    pane->forwardPaneWithHandler(recorder(answer));
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(answer.proceed);
}

TEST_F(SecondPartyHostTest, AnEnabledMenuOpensInsteadOfTheAction) {
    // A pane of its own, outside the window: the menu has no button to open at.
    auto bare = std::make_shared<HostedPane>();
    int runs = 0;
    bare->setAssistantAlternateButtonAction([&] { ++runs; });
    // The action stays stored while the menu is enabled for the same button, so the test shows
    // which one wins. The request is still answered exactly once, with false, because opening a
    // menu must not move the flow on.
    bare->setMenuEnablement(true, PelwickNavigateButton::Alternate);
    Answer answer;
    bare->alternatePaneWithHandler(recorder(answer));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(answer.count, 1);
    EXPECT_FALSE(answer.proceed);
}

TEST_F(SecondPartyHostTest, ButtonsTitlesAndTextFollowTheComponent) {
    pane->setAssistantNextButtonTitle("Sign In");
    pane->setAssistantNextButtonHidden(true);
    pane->setAssistantNextButtonEnabled(false);
    EXPECT_EQ(pane->forwardNavigateItem()->title(), "Sign In");
    EXPECT_TRUE(pane->forwardNavigateItem()->hidden());
    EXPECT_FALSE(pane->forwardNavigateItem()->enabled());
    pane->setAssistantAlternateButtonHidden(false);
    pane->setAssistantCancelButtonHidden(true);
    EXPECT_FALSE(pane->alternateNavigateItem()->hidden());
    EXPECT_TRUE(pane->cancelNavigateItem()->hidden());
    // The Back button has no text, whatever the component says.
    pane->setAssistantPreviousButtonTitle("Back");
    EXPECT_EQ(pane->backwardNavigateItem()->title(), "");

    pane->setAssistantWindowTitle("Sign in with your account");
    // A missing text clears the field instead of leaving the old one, so "Old body" gives way to
    // an empty string. The title follows the same rule further down.
    pane->setAssistantWindowDescription(std::nullopt);
    EXPECT_EQ(pane->templateView()->title(), "Sign in with your account");
    EXPECT_EQ(pane->templateView()->bodyText(), "");
    pane->setAssistantWindowTitle(std::nullopt);
    EXPECT_EQ(pane->templateView()->title(), "");

    pane->setAssistantControlsEnabled(true);
    EXPECT_TRUE(pane->controlsEnabled());
    pane->setAssistantControlsEnabled(false);
    EXPECT_FALSE(pane->controlsEnabled());
}

// Enabling Back is a wish that the pane checks against two things: a way back in the flow, or an
// action stored by the component. With neither, the item stays hidden and disabled even when asked
// with true. The four parts share one pane and build on each other's state, so their order
// matters.
TEST_F(SecondPartyHostTest, BackShowsOnlyWhenItCanGoSomewhere) {
    // No way back (the first pane of the run) and no action: hidden.
    pane->setAssistantPreviousButtonEnabled(true);
    idle();
    EXPECT_TRUE(pane->backwardNavigateItem()->hidden());
    EXPECT_FALSE(pane->backwardNavigateItem()->enabled());
    // With an action of the component's own: shown, once the main queue ran.
    pane->setAssistantPreviousButtonAction([] {});
    pane->setAssistantPreviousButtonEnabled(true);
    // The queued change has not run yet, so the item still has the hidden state left by the first
    // part. Code that reads the item straight after the setter sees the old value.
    EXPECT_TRUE(pane->backwardNavigateItem()->hidden()) << "applied later, on the main queue";
    idle();
    EXPECT_FALSE(pane->backwardNavigateItem()->hidden());
    EXPECT_TRUE(pane->backwardNavigateItem()->enabled());
    // Asked to disable it: hidden whatever the action.
    pane->setAssistantPreviousButtonEnabled(false);
    idle();
    EXPECT_TRUE(pane->backwardNavigateItem()->hidden());
    // Clearing the action asks again with YES: nowhere to go, hidden.
    pane->setAssistantPreviousButtonAction([] {});
    pane->setAssistantPreviousButtonEnabled(true);
    idle();
    // Nobody calls the enable setter after this line. The item, visible until now because of the
    // action, is hidden by the check that clearing the action sets off.
    pane->setAssistantPreviousButtonAction(nullptr);
    idle();
    EXPECT_TRUE(pane->backwardNavigateItem()->hidden());
}

TEST_F(SecondPartyHostTest, TheStatusDisplayGoesThroughTheWindowsContainer) {
    auto container = harness.controller->containerView();
    ASSERT_NE(container, nullptr);
    pane->disableControlsAndShowSpinnerWithStatus("Signing in…");
    EXPECT_FALSE(container->controlsEnabled());
    EXPECT_EQ(container->statusText(), "Signing in…");
    // Controls and status text change at once, but the spinner comes with a delay. It is still
    // absent here and is showing once the driver has advanced by 300 ms.
    EXPECT_FALSE(container->isSpinnerShowing());
    harness.driver.advance(300ms);
    EXPECT_TRUE(container->isSpinnerShowing());
    pane->enableControlsAndHideSpinner();
    EXPECT_TRUE(container->controlsEnabled());
    EXPECT_EQ(container->statusText(), "");
}

// Puts two views in the root, one held by centring constraints and one pinned to the edges, so
// that the clean-up is tried on both kinds of layout. Neither may survive the switch.
TEST_F(SecondPartyHostTest, IndeterminateModeLeavesOnlyTheSpinnerInTheMiddle) {
    auto root = pane->sharedView();
    auto centred = std::make_shared<platform::ui::View>();
    auto pinned = std::make_shared<platform::ui::View>();
    root->addSubview(centred);
    root->addSubview(pinned);
    platform::ui::LayoutConstraint::activate(platform::ui::centred(centred, root));
    platform::ui::LayoutConstraint::activate(platform::ui::edgesPinned(pinned, root));
    auto spinner = std::make_shared<platform::ui::ProgressIndicator>();
    pane->setSpinner(spinner);
    pane->switchToIndeterminateMode();
    EXPECT_EQ(centred->superview(), nullptr);
    EXPECT_EQ(pinned->superview(), nullptr);
    // Compares the whole list, so any other view left behind fails the test. The test never adds
    // the spinner to the root itself; the host has to do that.
    EXPECT_EQ(root->subviews(), std::vector<std::shared_ptr<platform::ui::View>>{spinner});
    EXPECT_TRUE(spinner->animating());
}

TEST_F(SecondPartyHostTest, ANewTemplateIsOnlyNotedByTheBase) {
    // Capturing has to begin before the call, and reading the captured text ends it. The result is
    // compared as a whole, newline included, so any further output to stderr during the call would
    // fail the test too.
    testing::internal::CaptureStderr();
    pane->secondPartyHasNewTemplate();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "secondPartyHasNewTemplate called in base classs\n");
}

}  // namespace
