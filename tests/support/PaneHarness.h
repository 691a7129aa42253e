#pragma once
// Shows panes headless, in the real setup window, the way a run does: a state
// object over fake neighbours (FakeNeighbours), a flow controller over the
// given descriptors, the window controller brought up on the toolkit's test
// driver (one 1920 x 1080 screen, manual clock), and the string table the
// window's buttons read. A test then acts as a person does, through the
// driver by accessibility identifier (press, type, choose), and reads what
// the item answered when its pane was left.
//
// One pane: show(descriptor) builds the kind's real item from its descriptor
// and shows its pane first. Several: start(registry) runs over them all.
//
// Threads: the flow controller asks its items on its own threads, so the
// waits pump the main run loop until what they wait for happened, bounded
// by real time; timers follow the driver's manual clock.

#include "app/panes/PelwickViewController.h"
#include "app/window/PelwickWindowController.h"
#include "flow/engine/HXFlowController.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManager.h"
#include "platform/log/Log.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/FakeNeighbours.h"
#include "support/TempRoot.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The setup types and the user of the run a harness shows.
struct PaneRun {
    HXPrimaryType primary = HXPrimaryType::Pelwick;
    HXSecondaryType secondary = HXSecondaryType::None;
    std::uint32_t uid = 501;
};

class PaneHarness {
public:
    using Run = PaneRun;

    // The identifiers of the window's navigation buttons.
    static constexpr const char* kContinueButton = "Next Button";
    static constexpr const char* kBackButton = "Previous Button";
    static constexpr const char* kAlternateButton = "Alternate Button";

    explicit PaneHarness(FakeNeighbours neighbours = FakeNeighbours::all());
    ~PaneHarness();
    PaneHarness(const PaneHarness&) = delete;
    PaneHarness& operator=(const PaneHarness&) = delete;

    // Builds the item of `descriptor` (open to every setup type) and shows its
    // pane as the first of the run; false when no pane came up.
    bool show(HXFlowItemDescriptor descriptor, Run run = {});
    // A run over `registry`; waits until the first pane is shown and the
    // window is idle, unless told not to. False when no pane came up.
    bool start(std::shared_ptr<const HXFlowItemRegistry> registry, Run run = {}, bool waitForFirstPane = true);

    // What a person does, by accessibility identifier (or the name a screen
    // reader reads); false, with a dump of the screen, when the control is
    // missing, hidden or disabled.
    bool press(std::string_view identifier) { return driver.press(identifier); }
    bool type(std::string_view identifier, std::string_view text) { return driver.type(identifier, text); }
    bool choose(std::string_view identifier, std::string_view title) { return driver.choose(identifier, title); }

    // What the shown item answered the last time its pane was left, and how
    // often it was asked (for show() only).
    std::optional<PelwickWindowControllerFlowCompletionAction> completion() const;
    std::size_t completions() const;
    // Waits until the item answered `count` completions in all.
    bool waitForCompletions(std::size_t count);

    // The pane shown now and its identifier (empty for none).
    std::shared_ptr<PelwickViewController> pane() const;
    std::string current() const;

    // Runs the main run loop until `done` holds, waiting (at most `limit` of
    // real time) for the flow controller's threads.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Lets every thread finish what it started: the window is idle when it is
    // not busy and `activity` (when set) stops changing for a few rounds.
    void settle();
    // Runs the main run loop for a short while of real time, for checks made
    // while a request is still open.
    void drain(std::chrono::milliseconds time = std::chrono::milliseconds(30));
    bool waitForPane(const std::string& identifier);
    // Until the navigation is over and the pane is shown with its buttons.
    bool waitForIdlePane(const std::string& identifier);

    TempRoot root;
    platform::log::Capture capture;
    platform::ui::UITestDriver driver;
    FakeNeighbours neighbours;
    // A count of what happened that settle() watches, such as a journal's size.
    std::function<std::size_t()> activity;
    std::shared_ptr<SetupStateManager> state;
    std::shared_ptr<HXFlowController> flow;
    std::shared_ptr<PelwickWindowController> controller;

private:
    class RecordingItem;
    void noteCompletion(PelwickWindowControllerFlowCompletionAction action);

    std::filesystem::path previousResources_;
    mutable std::mutex mutex_;
    std::vector<PelwickWindowControllerFlowCompletionAction> completions_;
};

}  // namespace testing_support
