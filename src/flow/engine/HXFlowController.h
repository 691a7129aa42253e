#pragma once
// Decides which pane the setup window shows next. One controller per run,
// made by the application delegate after the state object and driven by the
// window controller.
//
// It walks the catalogue of kinds in order, filters each kind with the skip
// handler, builds each item at most once, asks it whether it needs to run,
// and keeps the back history and the side-trip origin. When no kind is left
// it runs the exit sequence (HXFlowTerminationSequence).
//
// Protocol: prepareFirstFlowItemWithCompletionHandler once, then
// firstFlowItemViewControllerWithCompletionHandler, then for every pane left
// by a button flowItemCompletedWithNavigationType followed, as the action
// says, by navigateForwards or navigateBackwards. The window controller sends
// one request at a time.
//
// Threads: each completion-handler operation returns at once and runs on the
// shared background queue; its handler is called exactly once from a
// background thread, never the main thread. View controllers are fetched on
// the main thread. A side trip (and its return) runs wholly on the caller's
// thread.

#include "flow/engine/HXFlowDebugSwitches.h"
#include "flow/engine/HXFlowItemCache.h"
#include "flow/engine/HXFlowItemKind.h"
#include "flow/engine/HXFlowSkipHandler.h"
#include "flow/engine/HXFlowTerminationSequence.h"
#include "flow/engine/HXPrimaryType.h"
#include "flow/engine/HXSecondaryType.h"
#include "flow/engine/PelwickWindowControllerFlowCompletionAction.h"
#include "flow/engine/PelwickWindowControllerNavigationType.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DrummetFinishedDelegate;
class HXFlowItem;
class HXFlowItemRegistry;
class PelwickViewController;
class SetupStateManager;

// What the composition root gives the controller besides the state object.
struct HXFlowControllerEnvironment {
    // The descriptors of the kinds that exist.
    std::shared_ptr<const HXFlowItemRegistry> registry;
};

class HXFlowController : public std::enable_shared_from_this<HXFlowController> {
    struct Token {};

public:
    using ViewControllerHandler = std::function<void(std::shared_ptr<PelwickViewController>)>;
    using CompletionActionHandler = std::function<void(PelwickWindowControllerFlowCompletionAction)>;

    // The first-login context and the target uid are accepted and not read;
    // the flow reads the setup types from the state object.
    static std::shared_ptr<HXFlowController> create(HXPrimaryType primaryType, HXSecondaryType secondaryType,
                                                    std::string firstLoginContext, std::uint32_t targetUID,
                                                    std::shared_ptr<SetupStateManager> setupStateManager,
                                                    HXFlowControllerEnvironment environment);
    HXFlowController(Token, HXPrimaryType primaryType, HXSecondaryType secondaryType,
                     std::shared_ptr<SetupStateManager> setupStateManager, HXFlowControllerEnvironment environment);

    void prepareFirstFlowItemWithCompletionHandler(std::function<void()> handler);
    void firstFlowItemViewControllerWithCompletionHandler(ViewControllerHandler handler);
    // Nothing after the last pane, once the exit sequence has run.
    void navigateForwardsWithCompletionHandler(ViewControllerHandler handler);
    // Nothing when Back is refused.
    void navigateBackwardsWithCompletionHandler(ViewControllerHandler handler);
    void flowItemCompletedWithNavigationType(PelwickWindowControllerNavigationType navigationType,
                                             CompletionActionHandler handler);
    void performDrummetTerminationTasksWithCompletionHandler(std::function<void()> handler);

    // Shows one named kind outside the flow order; nothing when it cannot.
    std::shared_ptr<PelwickViewController> navigateToSideTrip(std::string_view identifier);
    // Makes the side trip's origin current again and clears it.
    void returnFromSideTrip();
    void printDebugDeprecationMessageIfApplicable();

    // The cached item of the kind, or the item built now.
    std::shared_ptr<HXFlowItem> flowItem(HXFlowItemKind kind);

    bool hasFirstFlowItem() const;
    bool skipToWelcome() const { return skipToWelcome_.load(); }
    bool allowedToNavigateBack() const { return allowedToNavigateBack_.load(); }
    bool usingDeprecatedHXDebugFirstPaneIdentifier() const { return usingDeprecatedFirstPaneIdentifier_.load(); }
    std::shared_ptr<DrummetFinishedDelegate> drummetFinishedDelegate() const;
    void setDrummetFinishedDelegate(std::weak_ptr<DrummetFinishedDelegate> delegate);

    // What the controller keeps, for the window controller and for tests.
    std::optional<HXFlowItemKind> currentFlowItemKind() const;
    std::optional<HXFlowItemKind> firstFlowItemKind() const;
    std::optional<HXFlowItemKind> originatingSideTripFlowItemKind() const;
    std::vector<HXFlowItemKind> completedFlowItems() const;
    const std::shared_ptr<SetupStateManager>& setupStateManager() const { return setupStateManager_; }
    const HXFlowSkipHandler& skipHandler() const { return skipHandler_; }

private:
    using KindHandler = std::function<void(std::optional<HXFlowItemKind>)>;

    void prepareFirstFlowItem(std::function<void()> handler);
    void chooseFirstFlowItem(std::function<void()> handler);
    void finishPreparation(std::optional<HXFlowItemKind> kind, std::function<void()> handler);
    void determineFirstFlowItemKind(KindHandler handler);
    void searchFirstFlowItemFrom(std::optional<HXFlowItemKind> kind, KindHandler handler);
    void afterFirstItemNeedsToRun(HXFlowItemKind kind, bool needsToRun, KindHandler handler);
    void firstFlowItemViewController(ViewControllerHandler handler);
    void navigateForwards(ViewControllerHandler handler);
    void walkForwardFrom(std::optional<HXFlowItemKind> kind, ViewControllerHandler handler);
    void afterForwardNeedsToRun(HXFlowItemKind kind, std::shared_ptr<HXFlowItem> item, bool needsToRun,
                                ViewControllerHandler handler);
    void passOver(HXFlowItemKind kind, const HXFlowItemDescriptor* descriptor, FlowItemSkipReason reason);
    void show(HXFlowItemKind kind, std::shared_ptr<HXFlowItem> item, ViewControllerHandler handler);
    void navigateBackwards(ViewControllerHandler handler);
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionActionHandler handler);
    bool languageChooserReturnAllowedFromFirst() const;

    const std::shared_ptr<SetupStateManager> setupStateManager_;
    const std::shared_ptr<const HXFlowItemRegistry> registry_;
    const HXFlowSkipHandler skipHandler_;
    const std::shared_ptr<const HXFlowDebugSwitches> debugSwitches_;
    HXFlowItemCache itemCache_;
    std::shared_ptr<HXFlowTerminationSequence> terminationSequence_;

    std::atomic<bool> skipToWelcome_{false};
    std::atomic<bool> allowedToNavigateBack_{false};
    std::atomic<bool> usingDeprecatedFirstPaneIdentifier_{false};

    // The navigation state; held only while read or written, never across a
    // call to an item, a manager or another thread.
    mutable std::mutex stateMutex_;
    std::vector<HXFlowItemKind> completedFlowItems_;
    std::optional<HXFlowItemKind> firstFlowItemKind_;
    std::optional<HXFlowItemKind> currentFlowItemKind_;
    std::optional<HXFlowItemKind> originatingSideTripFlowItemKind_;
    std::optional<HXFlowItemKind> firstPaneDebugOverride_;
    std::weak_ptr<DrummetFinishedDelegate> drummetFinishedDelegate_;
};
