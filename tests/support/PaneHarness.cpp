/*
 * Brings up a flow controller and a setup window over fake neighbours, and pumps the main run loop
 * while the controller's threads work. The constructor points process-wide state at a temporary
 * root, show() wraps a single item and hands over to start(), and the destructor takes the run
 * down before it restores that state. Completions come back through RecordingItem into a list
 * under a mutex, which the waits poll. The waits rest on pumpUntil(), so they end at a time limit
 * even when nothing happens.
 */
#include "support/PaneHarness.h"

#include "flow/state/HXMarkerFiles.h"
#include "flow/state/HXPerUserState.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/prefs/Preferences.h"
#include "support/RunLoopPump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace testing_support {

// Stands between the flow controller and the real item: every requirement
// goes to the item, and the completion it answers is noted on the way back.
class PaneHarness::RecordingItem : public HXFlowItem {
public:
    RecordingItem(PaneHarness& harness, std::shared_ptr<HXFlowItem> item)
        : harness_(harness), item_(std::move(item)) {}

    std::shared_ptr<PelwickViewController> viewController() override { return item_->viewController(); }
    bool allowsNavigatingBack() const override { return item_->allowsNavigatingBack(); }
    void needsToRun(NeedsToRunReply reply) override { item_->needsToRun(std::move(reply)); }
    void flowItemCompleted(PelwickWindowControllerNavigationType type, CompletionReply reply) override {
        // The action is noted before it is passed on, so it is already counted when the flow
        // controller acts on it. The callback holds `this`, so the wrapper and the harness must
        // live until the item answers.
        item_->flowItemCompleted(type, [this, reply = std::move(reply)](PelwickWindowControllerFlowCompletionAction action) {
            harness_.noteCompletion(action);
            reply(action);
        });
    }
    bool excludedFromBackHistory() const override { return item_->excludedFromBackHistory(); }

private:
    PaneHarness& harness_;
    std::shared_ptr<HXFlowItem> item_;
};

namespace {

// The window's button titles, in English.
void writeStringTable(const std::filesystem::path& resources) {
    // An output stream does not create missing directories, so they are made first; "en" matches
    // the preferred language the constructor sets.
    std::filesystem::create_directories(resources / "strings" / "en");
    const auto table = platform::Value::dictionary({
        {"CONTINUE_BUTTON", "Continue"},
        {"BACK_BUTTON", "Back"},
        {"Back", "Back"},
        {"TRY_AGAIN_BUTTON", "Try Again"},
        {"GET_STARTED_BUTTON", "Get Started"},
    });
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a lookup reads it.
    std::ofstream(resources / "strings" / "en" / "Localizable.plist") << platform::plist::serialize(table);
}

}  // namespace

// The old resource root is read in the initializer list, before the body replaces it, so the
// destructor can put it back.
PaneHarness::PaneHarness(FakeNeighbours fakes)
    : neighbours(std::move(fakes)), previousResources_(platform::StringTable::resourceRoot()) {
    platform::Preferences::resetProcessState();
    platform::Preferences::setCurrentUserHome("/home/tester");
    HXPerUserState::resetCurrentPerUserStateForTesting();
    HXResetMarkerCachesForTesting();
    writeStringTable(root.path() / "resources");
    platform::StringTable::setResourceRoot(root.path() / "resources");
    platform::StringTable::setPreferredLanguages({"en"});
    // Clearing comes after the new root and language are set, so titles cached by an earlier test
    // are not used here.
    platform::StringTable::clearCache();
}

PaneHarness::~PaneHarness() {
    // Open work ends while the window, the flow and the completion list still exist. The main loop
    // then runs once more after the three are released, to finish what was queued on it.
    settle();
    controller.reset();
    flow.reset();
    state.reset();
    platform::RunLoop::main().runUntilIdle();
    platform::StringTable::setResourceRoot(previousResources_);
    platform::StringTable::setPreferredLanguages({});
    platform::StringTable::clearCache();
    platform::Preferences::resetProcessState();
    HXPerUserState::resetCurrentPerUserStateForTesting();
}

bool PaneHarness::show(HXFlowItemDescriptor descriptor, Run run) {
    // The types are narrowed to this run's and the skip key is dropped, so neither can keep the
    // pane from being shown.
    descriptor.supportedPrimaryTypes = {run.primary};
    descriptor.supportedSecondaryTypes = {run.secondary};
    descriptor.skipKey.reset();
    descriptor.make = [this, make = std::move(descriptor.make)](
                          const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        // A descriptor without `make`, or one whose `make` returns null, gives no item, and null
        // is passed on instead of a wrapper around nothing.
        auto item = make ? make(state) : nullptr;
        if (!item) return nullptr;
        return std::make_shared<RecordingItem>(*this, std::move(item));
    };
    auto registry = std::make_shared<HXFlowItemRegistry>();
    registry->registerDescriptor(std::move(descriptor));
    return start(std::move(registry), run);
}

bool PaneHarness::start(std::shared_ptr<const HXFlowItemRegistry> registry, Run run, bool waitForFirstPane) {
    // The state comes first because the flow is created with it, and the window gets both before
    // its initial windows are set up.
    state = neighbours.makeState(run.primary, run.secondary, run.uid);
    flow = HXFlowController::create(run.primary, run.secondary, "", run.uid, state, {std::move(registry)});
    controller = std::make_shared<PelwickWindowController>();
    controller->setFlowController(flow);
    controller->setSetupStateManager(state);
    controller->setupInitialWindows();
    controller->setWindowsHidden(false);
    // Here true says only that the run was started, not that a pane came up.
    if (!waitForFirstPane) return true;
    const bool shown = pumpUntil([&] { return controller->currentViewController() != nullptr; });
    if (shown) settle();
    return shown;
}

void PaneHarness::noteCompletion(PelwickWindowControllerFlowCompletionAction action) {
    std::lock_guard lock(mutex_);
    completions_.push_back(action);
}

// The list is not cleared between runs of one harness, so this is the latest answer of them all,
// and waitForCompletions() counts from the harness's creation: after one answer, waiting for the
// next takes a count of 2.
std::optional<PelwickWindowControllerFlowCompletionAction> PaneHarness::completion() const {
    std::lock_guard lock(mutex_);
    if (completions_.empty()) return std::nullopt;
    return completions_.back();
}

std::size_t PaneHarness::completions() const {
    std::lock_guard lock(mutex_);
    return completions_.size();
}

bool PaneHarness::waitForCompletions(std::size_t count) {
    return pumpUntil([&] { return completions() >= count; });
}

std::shared_ptr<PelwickViewController> PaneHarness::pane() const {
    return controller ? controller->currentViewController() : nullptr;
}

std::string PaneHarness::current() const {
    auto shown = pane();
    return shown ? shown->identifier() : std::string();
}

bool PaneHarness::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return testing_support::pumpUntil(done, limit);
}

void PaneHarness::settle() {
    if (!controller) {
        platform::RunLoop::main().runUntilIdle();
        return;
    }
    // Quiet means: not busy, and nothing changed for a few rounds of the
    // other threads.
    std::size_t quietRounds = 0;
    // Without `activity` both readings are 0, and the window's busy flag alone decides.
    std::size_t last = activity ? activity() : 0;
    pumpUntil([&] {
        const std::size_t now = activity ? activity() : 0;
        const bool quiet = !controller->processingUserInputForFlowNavigation() && now == last;
        last = now;
        // A busy or changed round starts the count again, so a change after seven quiet rounds
        // requires ten new ones. With the 2 ms sleep in each, settling takes at least 20 ms.
        quietRounds = quiet ? quietRounds + 1 : 0;
        if (!quiet) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return quietRounds >= 10;
    });
}

void PaneHarness::drain(std::chrono::milliseconds time) {
    // The condition never holds, so the loop is pumped for the full time.
    pumpUntil([] { return false; }, time);
}

bool PaneHarness::waitForPane(const std::string& identifier) {
    const bool shown = pumpUntil([&] { return current() == identifier; });
    // A failed expectation does not stop the test, so the caller has to check the result before it
    // uses the pane.
    EXPECT_TRUE(shown) << "waiting for " << identifier << ", shown: " << current();
    return shown;
}

bool PaneHarness::waitForIdlePane(const std::string& identifier) {
    const bool shown = pumpUntil([&] {
        // The controller is used without a null check, so start() or show() must have run first.
        auto shownPane = controller->currentViewController();
        return shownPane && shownPane->identifier() == identifier && shownPane->controlsEnabled() &&
               !controller->processingUserInputForFlowNavigation();
    });
    EXPECT_TRUE(shown) << "waiting for " << identifier << ", shown: " << current();
    settle();
    return shown;
}

}  // namespace testing_support
