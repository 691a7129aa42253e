#pragma once
// A small world for driving the setup window in tests: the in-memory toolkit
// with a manual clock, a flow controller over test flow items of a few kinds,
// test panes that record what they are told and answer as a test says, fakes
// of the neighbours the window calls (auto-advance, analytics, the
// application delegate's quit), and a journal of events in order.

#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickViewController.h"
#include "app/window/CountryControllerProtocol.h"
#include "app/window/PelwickAppDelegateQuitting.h"
#include "app/window/PelwickWindow.h"
#include "app/window/PelwickWindowController.h"
#include "flow/engine/FlowItemKinds.h"
#include "flow/engine/HXFlowController.h"
#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManager.h"
#include "platform/log/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/HeldReplies.h"
#include "support/Journal.h"
#include "support/LogChecks.h"
#include "support/RunLoopPump.h"
#include "support/PaneHarness.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeAnalyticsManager.h"
#include "support/fakes/FakeAutoAdvanceManager.h"

#include <gtest/gtest.h>

#include <thread>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace windowtest {

using FakeAnalytics = fakes::FakeAnalyticsManager;
using FakeAutoAdvance = fakes::FakeAutoAdvanceManager;
using flowtest::kinds;
using testing_support::Journal;

// What an item answers when its pane is left.
using Action = PelwickWindowControllerFlowCompletionAction;

// How a test pane answers the window's requests.
struct PaneScript {
    bool refuse = false;
    // Keep the handler; the test answers with TestPane::answer().
    bool holdAnswer = false;
    // Answer from another thread.
    bool answerOffMain = false;
    bool returnFromSidetrip = false;
    std::optional<bool> allowsErrorAlertToSkip;
    std::optional<std::string> statusText;
    // Without a template the window wraps the pane's view itself.
    bool withTemplate = true;
    // The pane gives its shield text.
    std::string shieldText;
    // The pane hides its own Back each time it shows.
    bool hidesBack = false;
};

class TestPane : public PelwickViewController, public CountryControllerProtocol {
public:
    TestPane(std::string identifier, Journal& journal);

    PaneScript& script() { return script_; }
    // Answers the kept handler of the last request.
    void answer(bool proceed);
    bool hasHeldAnswer() const;
    int narrexToggles() const { return narrexToggles_.load(); }
    int requests() const { return requests_.load(); }
    std::vector<std::string> sidetripReturns() const;

    void forwardPaneWithHandler(NavigationHandler handler) override { request("forward", std::move(handler)); }
    void backwardPaneWithHandler(NavigationHandler handler) override { request("backward", std::move(handler)); }
    void alternatePaneWithHandler(NavigationHandler handler) override { request("alternate", std::move(handler)); }
    void cancelPaneWithHandler(NavigationHandler handler) override { request("cancel", std::move(handler)); }
    void willBecomeVisible() override {
        if (script_.hidesBack)
            if (auto back = backwardNavigateItem()) back->setHidden(true);
        note("willBecomeVisible");
    }
    void didBecomeVisible() override { note("didBecomeVisible"); }
    void willBecomeInvisible() override { note("willBecomeInvisible"); }
    void didBecomeInvisible() override { note("didBecomeInvisible"); }
    bool shouldReturnFromSidetrip() const override { return script_.returnFromSidetrip; }
    void returningFromSidetripTo(const std::string& identifier, bool forward) override;
    std::optional<bool> allowsApplySettingsErrorAlertToSkipPane() const override { return script_.allowsErrorAlertToSkip; }
    std::optional<std::string> windowLevelApplicationUIString() const override { return script_.statusText; }
    void stopSettingsApplicationUI() override;
    void startPerpetualStatusUI() override { note("startPerpetualStatusUI"); }
    void stopPerpetualStatusUI() override { note("stopPerpetualStatusUI"); }
    void toggleNarrexTraining(platform::ui::Responder& sender) override;
    // Escape reaching the pane through the responder chain.
    bool keyDown(const platform::ui::Event& event) override;
    int escapesReceived() const { return escapes_.load(); }
    // Made on first use when the script asks for one.
    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() const override;

    // Runs on this pane's next returningFromSidetripTo call.
    std::function<void()> onReturn;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    void request(const char* what, NavigationHandler handler);
    void note(const std::string& what);

    Journal& journal_;
    PaneScript script_;
    mutable std::mutex mutex_;
    NavigationHandler held_;
    std::vector<std::string> returns_;
    std::atomic<int> narrexToggles_{0};
    std::atomic<int> requests_{0};
    std::atomic<int> escapes_{0};
    mutable std::shared_ptr<platform::ui::OnboardingTemplateView> template_;
};

// What a test item does when its pane is left.
struct ItemScript {
    // Nothing: the contract's default (forward, or back for Back).
    std::optional<PelwickWindowControllerFlowCompletionAction> action;
    // Keep the reply; the test releases it with TestWorld::releaseCompletion().
    bool holdCompletion = false;
    bool allowsNavigatingBack = true;
    bool needsToRun = true;
    // Keep the needsToRun reply; the test answers with TestWorld::releaseNeedsToRun().
    bool holdNeedsToRun = false;
};

class TestWorld {
public:
    explicit TestWorld(Journal& journal);

    // Registers the kinds that exist in this run (for the first-boot and the
    // per-user run, setup type None).
    void registerKinds(const std::vector<HXFlowItemKind>& kinds);
    std::shared_ptr<const HXFlowItemRegistry> registry() const { return registry_; }
    ItemScript& script(HXFlowItemKind kind);
    // The pane of a kind (made on first use, main thread).
    std::shared_ptr<TestPane> pane(HXFlowItemKind kind);
    std::shared_ptr<TestPane> paneIfMade(HXFlowItemKind kind);
    // Answers a kept completion, from another thread as the flow engine would.
    void releaseCompletion(HXFlowItemKind kind, PelwickWindowControllerFlowCompletionAction action);
    bool hasHeldCompletion(HXFlowItemKind kind);
    void releaseNeedsToRun(HXFlowItemKind kind, bool needsToRun);
    bool hasHeldNeedsToRun(HXFlowItemKind kind);
    std::size_t completions(HXFlowItemKind kind) const;

    Journal& journal() { return journal_; }

private:
    friend class TestFlowItem;
    Journal& journal_;
    std::shared_ptr<HXFlowItemRegistry> registry_;
    mutable std::mutex mutex_;
    std::map<HXFlowItemKind, ItemScript> scripts_;
    std::map<HXFlowItemKind, std::shared_ptr<TestPane>> panes_;
    testing_support::HeldReplies<HXFlowItemKind, std::function<void(PelwickWindowControllerFlowCompletionAction)>>
        held_;
    std::map<HXFlowItemKind, std::size_t> completions_;
    testing_support::HeldReplies<HXFlowItemKind, std::function<void(bool)>> heldNeedsToRun_;
};

// The identifier of a kind's test pane: its case name, "CountryController" for Country.
std::string paneIdentifier(HXFlowItemKind kind);

class FakeAppDelegate : public platform::ui::ApplicationDelegate, public PelwickAppDelegateQuitting {
public:
    std::atomic<int> quits{0};
    void quit() override { ++quits; }
};

// A fresh root, string table, toolkit and log capture per test: the window
// of the pane harness, over test items of the kinds a test names, with the
// auto-advance and analytics fakes as the only neighbours.
class WindowTest : public ::testing::Test {
protected:
    WindowTest();
    ~WindowTest() override;

    // Makes the state object and flow controller over `kinds` and brings the
    // window up; answers when the first pane is shown (or none exists).
    void start(const std::vector<HXFlowItemKind>& kinds, HXPrimaryType primary = HXPrimaryType::Pelwick,
               bool waitForFirstPane = true);
    // Runs the main run loop until `done` holds, waiting (at most a few
    // seconds of real time) for the flow controller's threads.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return harness.pumpUntil(done, limit);
    }
    // Lets every thread finish what it started: the window is idle when the
    // busy flag is clear and nothing more happens for a short while.
    void settle() { harness.settle(); }
    // Runs the main run loop for a short while of real time, for checks made
    // while a request is still open (settle() waits for it to end).
    void drain(std::chrono::milliseconds time = std::chrono::milliseconds(30)) { harness.drain(time); }
    // The identifier of the pane shown now (empty for none).
    std::string current() const { return harness.current(); }
    bool waitForPane(const std::string& identifier) { return harness.waitForPane(identifier); }
    // Pumps until the navigation is over and the pane is shown with its buttons.
    bool waitForIdlePane(const std::string& identifier) { return harness.waitForIdlePane(identifier); }
    platform::ui::Button& button(const char* identifier);
    // Clicks a navigation button as the person would (the driver checks it
    // is shown and enabled).
    bool press(const char* identifier) { return harness.press(identifier); }
    bool logged(const std::string& text) const { return testing_support::logged(capture, text); }
    std::size_t loggedCount(const std::string& text) const { return testing_support::loggedCount(capture, text); }
    bool loggedFault(const std::string& text) const { return testing_support::loggedFault(capture, text); }

    testing_support::PaneHarness harness{windowNeighbours()};
    testing_support::TempRoot& root = harness.root;
    platform::log::Capture& capture = harness.capture;
    platform::ui::UITestDriver& driver = harness.driver;
    Journal journal;
    TestWorld world{journal};
    std::shared_ptr<FakeAutoAdvance>& autoAdvance = harness.neighbours.autoAdvance;
    std::shared_ptr<FakeAnalytics>& analytics = harness.neighbours.analytics;
    std::shared_ptr<FakeAppDelegate> appDelegate = std::make_shared<FakeAppDelegate>();
    std::shared_ptr<SetupStateManager>& state = harness.state;
    std::shared_ptr<HXFlowController>& flow = harness.flow;
    std::shared_ptr<PelwickWindowController>& controller = harness.controller;

private:
    static testing_support::FakeNeighbours windowNeighbours();
};

// Three panes in a row, the road most navigation tests take.
class ThreePaneWindowTest : public WindowTest {
protected:
    static constexpr HXFlowItemKind kFirst = HXFlowItemKind::TermOfAddress;
    static constexpr HXFlowItemKind kSecond = HXFlowItemKind::Accessibility;
    static constexpr HXFlowItemKind kThird = HXFlowItemKind::Privacy;

    void startThree() { start({kFirst, kSecond, kThird}); }
};

}  // namespace windowtest
