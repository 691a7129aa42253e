/*
 * Drives the setup flow: it finds the first pane to show, walks forwards and backwards through the
 * item kinds, and handles side trips. The public calls with completion handlers move to the
 * background queue, and panes are fetched on the main thread and handed back from the background.
 * Both searches pass over kinds that are skipped, have no item or need not run, and go on by
 * themselves when an item answers late. The current kind, the first kind, the history and the
 * side-trip origin share one mutex, which is released before handlers are called. The first item
 * must be prepared before its pane is asked for.
 */
#include "flow/engine/HXFlowController.h"

#include "app/panes/HXLogManager.h"
#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/engine/HXReplyTrampoline.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/state/HXMarkerFiles.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"

#include <algorithm>
#include <chrono>

namespace {

platform::QueuePtr background() { return platform::DispatchQueue::global(platform::QoS::Default); }

// Runs `work` off the main thread: at once when already there, else on the background queue.
void inBackground(std::function<void()> work) {
    // Replies from items can arrive on the main thread, and the work that follows asks services
    // that may block, so it must not go on there.
    if (platform::RunLoop::isMainThread()) {
        background()->async(std::move(work));
    } else {
        work();
    }
}

// Fetches the item's pane on the main thread and gives it from the background queue.
void viewControllerOnMain(std::shared_ptr<HXFlowItem> item, HXFlowController::ViewControllerHandler handler) {
    // Item and handler are moved into the task, which keeps the item alive until its pane has been
    // fetched. The second hop takes the handler off the main thread again.
    platform::DispatchQueue::main()->async([item = std::move(item), handler = std::move(handler)]() mutable {
        auto viewController = item->viewController();
        background()->async([handler = std::move(handler), viewController = std::move(viewController)] {
            handler(viewController);
        });
    });
}

}  // namespace

// Builds in two steps because the termination sequence needs a reference to the controller, which
// exists only once the shared pointer does. Until the second step has run, terminationSequence_ is
// not set, so controllers must be made here.
std::shared_ptr<HXFlowController> HXFlowController::create(HXPrimaryType primaryType, HXSecondaryType secondaryType,
                                                           std::string /*firstLoginContext*/,
                                                           std::uint32_t /*targetUID*/,
                                                           std::shared_ptr<SetupStateManager> setupStateManager,
                                                           HXFlowControllerEnvironment environment) {
    auto controller = std::make_shared<HXFlowController>(Token{}, primaryType, secondaryType,
                                                         std::move(setupStateManager), std::move(environment));
    // The controller owns the sequence, so a strong reference back would keep both alive for ever.
    // If the controller is gone, the sequence gets no delegate.
    std::weak_ptr<HXFlowController> weakController = controller;
    controller->terminationSequence_ = std::make_shared<HXFlowTerminationSequence>(
        controller->setupStateManager_, controller->debugSwitches_,
        [weakController]() -> std::shared_ptr<DrummetFinishedDelegate> {
            auto strong = weakController.lock();
            return strong ? strong->drummetFinishedDelegate() : nullptr;
        });
    return controller;
}

// `setupStateManager` must not be null, as it is dereferenced during initialisation. Members are
// initialised in the order of their declaration, and the skip handler and item cache are built
// from setupStateManager_ and registry_, so these two must stay declared before them.
HXFlowController::HXFlowController(Token, HXPrimaryType primaryType, HXSecondaryType secondaryType,
                                   std::shared_ptr<SetupStateManager> setupStateManager,
                                   HXFlowControllerEnvironment environment)
    : setupStateManager_(std::move(setupStateManager)),
      registry_(std::move(environment.registry)),
      skipHandler_(setupStateManager_, HXNeighbourDefaults::skipKeyManager(setupStateManager_->mdmSkipKeyManager()),
                   setupStateManager_->expressSetupManager()),
      debugSwitches_(std::make_shared<HXFlowDebugSwitches>()),
      itemCache_(registry_, setupStateManager_) {
    HXNeighbourDefaults::setDrummetLaunchInformation(
        setupStateManager_->analyticsManager().get(), static_cast<std::uint64_t>(primaryType),
        static_cast<std::uint64_t>(secondaryType), static_cast<std::uint64_t>(setupStateManager_->miniDrummetLaunchReason()));
}

// MARK: - The completion-handler face

void HXFlowController::prepareFirstFlowItemWithCompletionHandler(std::function<void()> handler) {
    // The task holds a strong reference, so the controller lives until the work is done even if
    // its owner lets go. This needs a controller owned by a shared pointer, as `create` provides;
    // the other calls of this group do the same.
    background()->async([self = shared_from_this(), handler = std::move(handler)]() mutable {
        self->prepareFirstFlowItem(std::move(handler));
    });
}

// Meant to follow the preparation's handler; before that there is no first kind and the answer is
// a null pane.
void HXFlowController::firstFlowItemViewControllerWithCompletionHandler(ViewControllerHandler handler) {
    background()->async([self = shared_from_this(), handler = std::move(handler)]() mutable {
        self->firstFlowItemViewController(std::move(handler));
    });
}

// The handler gets the next pane, or null when no items are left; in that case the termination
// sequence has already been run.
void HXFlowController::navigateForwardsWithCompletionHandler(ViewControllerHandler handler) {
    background()->async([self = shared_from_this(), handler = std::move(handler)]() mutable {
        self->navigateForwards(std::move(handler));
    });
}

// A null pane means that the flow did not go back.
void HXFlowController::navigateBackwardsWithCompletionHandler(ViewControllerHandler handler) {
    background()->async([self = shared_from_this(), handler = std::move(handler)]() mutable {
        self->navigateBackwards(std::move(handler));
    });
}

// The handler receives the action to take and no pane; moving on is a separate navigation call.
void HXFlowController::flowItemCompletedWithNavigationType(PelwickWindowControllerNavigationType navigationType,
                                                           CompletionActionHandler handler) {
    background()->async([self = shared_from_this(), navigationType, handler = std::move(handler)]() mutable {
        self->flowItemCompleted(navigationType, std::move(handler));
    });
}

// Runs the same sequence that a forward walk runs when it reaches the end of the flow.
void HXFlowController::performDrummetTerminationTasksWithCompletionHandler(std::function<void()> handler) {
    background()->async([self = shared_from_this(), handler = std::move(handler)]() mutable {
        self->terminationSequence_->run(std::move(handler));
    });
}

// MARK: - The first item

void HXFlowController::prepareFirstFlowItem(std::function<void()> handler) {
    // The debug delay puts off the whole choice, including the test for an already prepared item.
    if (auto delay = debugSwitches_->firstFlowItemDelay()) {
        HXLog(fmt::format("Delaying first flow item check by {} seconds", *delay));
        // Held on the process clock rather than by sleeping, so no thread is occupied.
        background()->asyncAfter(std::chrono::seconds(*delay),
                                 [self = shared_from_this(), handler = std::move(handler)]() mutable {
                                     HXLog("First flow item check delay completed");
                                     self->chooseFirstFlowItem(std::move(handler));
                                 });
        return;
    }
    chooseFirstFlowItem(std::move(handler));
}

void HXFlowController::chooseFirstFlowItem(std::function<void()> handler) {
    // The welcome debug switch ends the preparation without a search, so no first kind is set on
    // this path.
    if (debugSwitches_->welcomeDebugDelay()) {
        skipToWelcome_ = true;
        handler();
        return;
    }
    // Makes a repeated preparation harmless: the kind found earlier stays, and neither the search
    // nor the priming tasks run again.
    if (firstFlowItemKind()) {
        HXLog("Already prepared first flow item.");
        handler();
        return;
    }
    determineFirstFlowItemKind([self = shared_from_this(), handler = std::move(handler)](auto kind) mutable {
        self->finishPreparation(kind, std::move(handler));
    });
}

// Publishes the result of the search and then calls the handler, in that order, so the handler can
// ask for the first pane at once. When nothing was found, the kinds and the back permission keep
// their values, but the handler is still called.
void HXFlowController::finishPreparation(std::optional<HXFlowItemKind> kind, std::function<void()> handler) {
    if (kind) {
        // The first item has no history behind it. The one way back is from the country pane to
        // the language chooser, and only when that return is allowed.
        const bool allowed = *kind == HXFlowItemKind::Country && HXLanguageChooserReturnAllowed();
        {
            // Both kinds change under one lock, so no other thread sees a current item without a
            // first one.
            std::lock_guard lock(stateMutex_);
            currentFlowItemKind_ = kind;
            firstFlowItemKind_ = kind;
        }
        allowedToNavigateBack_ = allowed;
    }
    // Priming is started only for a mini drummet, and not when it resumes after a user session
    // change.
    if (setupStateManager_->primaryDrummetType() == HXPrimaryType::MiniDrummet &&
        setupStateManager_->secondaryDrummetType() != HXSecondaryType::ResumePostUserSessionChange) {
        HXNeighbourDefaults::kickoffPrimingTasks(setupStateManager_->preloginTasksManager().get());
    }
    handler();
}

// Settles the start in order of precedence: a debug override, then a launch reason that names one
// pane, then a search. The first two are returned as they are, without asking the skip handler or
// the item whether it needs to run.
void HXFlowController::determineFirstFlowItemKind(KindHandler handler) {
    std::size_t start = 0;
    const auto defaults = debugSwitches_->firstItemDefaults();
    if (defaults.usingDeprecatedFirstPaneIdentifier) usingDeprecatedFirstPaneIdentifier_ = true;
    if (defaults.startKind) start = flowItemKindPosition(*defaults.startKind);
    std::optional<HXFlowItemKind> override;
    {
        std::lock_guard lock(stateMutex_);
        // An override is stored and not cleared here, so one found earlier still applies when the
        // defaults no longer give any.
        if (defaults.firstPaneOverride) firstPaneDebugOverride_ = defaults.firstPaneOverride;
        override = firstPaneDebugOverride_;
    }
    // The lock ended with the block above, so the handler can take it again in finishPreparation.
    if (override) return handler(override);

    const auto launchReason = setupStateManager_->miniDrummetLaunchReason();
    if (launchReason == HXMiniDrummetLaunchReason::Bastil) {
        HXLog("Running minidrummet for Bastil mode");
        return handler(HXFlowItemKind::Bastil);
    }
    if (launchReason == HXMiniDrummetLaunchReason::Wareport) {
        HXLog("Running minidrummet for Wareport");
        return handler(HXFlowItemKind::Wareport);
    }
    if (setupStateManager_->secondaryDrummetType() == HXSecondaryType::ResumePostUserSessionChange) {
        // Replaces a start kind taken from the debug defaults, since the resumed run has to begin
        // at account creation.
        start = flowItemKindPosition(HXFlowItemKind::UserAccountCreation);
        HXLog("Running minidrummet post user session change, starting first flow item determination with user "
              "account creation");
    }
    const HXFlowItemKind from = allFlowItemKinds()[start];
    // The skip keys decide the first pane too: on a managed machine the
    // search waits (within the fetch's bound, off the main thread) for the
    // configuration this run fetched at start.
    HXNeighbourDefaults::whenConfigurationKnownForFirstPane(
        setupStateManager_->cloudConfigurationManager().get(),
        [self = shared_from_this(), from, handler = std::move(handler)]() mutable {
            // `known` may come on a service's reply queue: the search, which
            // asks services itself, goes on on the flow's own queue.
            background()->async([self, from, handler = std::move(handler)]() mutable {
                self->searchFirstFlowItemFrom(from, std::move(handler));
            });
        });
}

// Tries the kinds in flow order and gives the handler the first that is not skipped, has an item
// and needs to run, or nothing at the end. Unlike the forward walk it does not tell descriptors
// that their item was passed over.
void HXFlowController::searchFirstFlowItemFrom(std::optional<HXFlowItemKind> kind, KindHandler handler) {
    for (; kind; kind = nextFlowItemKind(*kind)) {
        const HXFlowItemDescriptor* descriptor = registry_ ? registry_->descriptorFor(*kind) : nullptr;
        if (!descriptor) continue;  // no item can exist for it: passed over silently
        // Asked before the item is fetched, so an item skipped by management or by the run's type
        // need not be built for this search.
        const auto reason = skipHandler_.skipReason(*descriptor);
        if (reason != FlowItemSkipReason::none) {
            HXLog(fmt::format("Not using {} for initial flow because {}", *kind, reason));
            continue;
        }
        auto item = itemCache_.flowItem(*kind);
        if (!item) continue;
        const HXFlowItemKind candidate = *kind;
        // An item may answer needsToRun at once or later. An immediate answer comes back here and
        // the loop goes on, so a long row of such items does not deepen the stack; a late one goes
        // to the second function, which resumes after `candidate`.
        auto answer = answerNowOrLater<bool>(
            [&item](std::function<void(bool)> reply) { item->needsToRun(std::move(reply)); },
            [self = shared_from_this(), candidate, handler](bool needsToRun) {
                inBackground([self, candidate, needsToRun, handler] {
                    self->afterFirstItemNeedsToRun(candidate, needsToRun, handler);
                });
            });
        if (!answer) return;  // the late answer continues the search
        if (*answer) return handler(candidate);
        HXLog(fmt::format("Not using {} for initial flow because it does not need to run", candidate));
    }
    handler(std::nullopt);
}

// Continues the search after a late answer. It starts at the following kind, so the item that has
// just answered is not asked again.
void HXFlowController::afterFirstItemNeedsToRun(HXFlowItemKind kind, bool needsToRun, KindHandler handler) {
    if (needsToRun) return handler(kind);
    HXLog(fmt::format("Not using {} for initial flow because it does not need to run", kind));
    searchFirstFlowItemFrom(nextFlowItemKind(kind), std::move(handler));
}

void HXFlowController::firstFlowItemViewController(ViewControllerHandler handler) {
    const auto first = firstFlowItemKind();
    if (!first) {
        HXLogFault("Somehow trying to launch without a first flow item");
        return handler(nullptr);
    }
    // Taken from the cache, which the search also used to ask the item whether it needs to run.
    auto item = itemCache_.flowItem(*first);
    if (!item) {
        HXLogFault("First flow item is somehow nil");
        return handler(nullptr);
    }
    viewControllerOnMain(std::move(item), std::move(handler));
}

// MARK: - Forward

void HXFlowController::navigateForwards(ViewControllerHandler handler) {
    const auto current = currentFlowItemKind();
    if (!current) {
        HXLogFault("Somehow navigating forwards without a current flow item");
        return handler(nullptr);
    }
    if (auto item = itemCache_.flowItem(*current); item && !item->excludedFromBackHistory()) {
        // The item being left decides whether the next pane may go back to it.
        allowedToNavigateBack_ = item->allowsNavigatingBack();
        std::lock_guard lock(stateMutex_);
        // A kind already in the history keeps its place, so completing an item again does not add
        // a second stop on the way back.
        if (std::find(completedFlowItems_.begin(), completedFlowItems_.end(), *current) == completedFlowItems_.end()) {
            completedFlowItems_.push_back(*current);
        }
    }
    // The lock above has ended by now; it must have, because the walk takes the same mutex in
    // `show`.
    walkForwardFrom(nextFlowItemKind(*current), std::move(handler));
}

// Shows the first kind from `kind` on that is not skipped, has an item and needs to run, and
// reports the others to their descriptors. The current kind changes only when a pane is to be
// shown, so it stays on the last item if the flow runs out.
void HXFlowController::walkForwardFrom(std::optional<HXFlowItemKind> kind, ViewControllerHandler handler) {
    for (; kind; kind = nextFlowItemKind(*kind)) {
        const HXFlowItemDescriptor* descriptor = registry_ ? registry_->descriptorFor(*kind) : nullptr;
        if (descriptor) {
            const auto reason = skipHandler_.skipReason(*descriptor);
            if (reason != FlowItemSkipReason::none) {
                HXLog(fmt::format("Skipping flow item {} because {}", *kind, reason));
                passOver(*kind, descriptor, reason);
                continue;
            }
        }
        // A kind without a descriptor also lands in the nil-item branch; passOver then has nobody
        // to tell and does nothing.
        auto item = descriptor ? itemCache_.flowItem(*kind) : nullptr;
        if (!item) {
            HXLog(fmt::format("Skipping flow item kind {} because the flow item is nil", *kind));
            passOver(*kind, descriptor, FlowItemSkipReason::none);
            continue;
        }
        const HXFlowItemKind candidate = *kind;
        // Works as in the first-item search, but the late continuation also keeps the item, since
        // it is the one to show if the answer is yes.
        auto answer = answerNowOrLater<bool>(
            [&item](std::function<void(bool)> reply) { item->needsToRun(std::move(reply)); },
            [self = shared_from_this(), candidate, item, handler](bool needsToRun) {
                inBackground([self, candidate, item, needsToRun, handler] {
                    self->afterForwardNeedsToRun(candidate, item, needsToRun, handler);
                });
            });
        if (!answer) return;  // the late answer continues the walk
        if (*answer) return show(candidate, std::move(item), std::move(handler));
        HXLog(fmt::format("Skipping flow item {} because it does not need to run", candidate));
        passOver(candidate, descriptor, FlowItemSkipReason::none);
    }
    HXLog("No further flow items to show");
    // The flow is over, so the termination tasks come first and the null pane is given only when
    // the sequence calls back.
    terminationSequence_->run([handler = std::move(handler)] { handler(nullptr); });
}

void HXFlowController::afterForwardNeedsToRun(HXFlowItemKind kind, std::shared_ptr<HXFlowItem> item, bool needsToRun,
                                              ViewControllerHandler handler) {
    if (needsToRun) return show(kind, std::move(item), std::move(handler));
    HXLog(fmt::format("Skipping flow item {} because it does not need to run", kind));
    // registry_ needs no null test here: the item was fetched only after the registry had given a
    // descriptor for this kind.
    passOver(kind, registry_->descriptorFor(kind), FlowItemSkipReason::none);
    walkForwardFrom(nextFlowItemKind(kind), std::move(handler));
}

// A reason of `none` tells the descriptor that the item could not be built or did not need to run,
// and not that a rule filtered it out.
void HXFlowController::passOver(HXFlowItemKind, const HXFlowItemDescriptor* descriptor, FlowItemSkipReason reason) {
    if (descriptor && descriptor->flowItemSkipped) descriptor->flowItemSkipped(reason, *setupStateManager_);
}

// Makes the kind current before its pane has been fetched. It enters the history only when the
// user moves forwards from it.
void HXFlowController::show(HXFlowItemKind kind, std::shared_ptr<HXFlowItem> item, ViewControllerHandler handler) {
    {
        std::lock_guard lock(stateMutex_);
        currentFlowItemKind_ = kind;
    }
    viewControllerOnMain(std::move(item), std::move(handler));
}

// MARK: - Back

void HXFlowController::navigateBackwards(ViewControllerHandler handler) {
    const auto current = currentFlowItemKind();
    HXLog("Attempting to flow backwards from " + debugDescription(current));
    std::optional<HXFlowItemKind> previous;
    std::optional<HXFlowItemKind> beforePrevious;
    {
        std::unique_lock lock(stateMutex_);
        const auto oldest = completedFlowItems_.empty() ? std::nullopt
                                                        : std::optional<HXFlowItemKind>(completedFlowItems_.front());
        // Two missing values compare equal, so having neither a current item nor a history also
        // ends here and not at the fault below.
        if (current == oldest) {
            // Unlocked before the handler is called, because the handler may call back into the
            // controller and need the same mutex.
            lock.unlock();
            HXLog("Not allowed to go back from first flow item");
            return handler(nullptr);
        }
        if (completedFlowItems_.empty()) {
            lock.unlock();
            HXLogFault("Fell through checks when attempting to flow backwards");
            return handler(nullptr);
        }
        // Both kinds are taken under one lock, so another thread can't change the history between
        // the two reads.
        previous = completedFlowItems_.back();
        completedFlowItems_.pop_back();
        if (!completedFlowItems_.empty()) beforePrevious = completedFlowItems_.back();
    }
    auto item = itemCache_.flowItem(*previous);
    if (!item) return handler(nullptr);  // the history stays shortened
    bool allowed = false;
    // The same rule as when going forwards: the item one would return to gives the permission.
    // With nothing left in the history, only the language chooser could lie behind.
    if (beforePrevious) {
        auto earlier = itemCache_.flowItem(*beforePrevious);
        allowed = earlier && earlier->allowsNavigatingBack();
    } else {
        allowed = languageChooserReturnAllowedFromFirst();
    }
    allowedToNavigateBack_ = allowed;
    {
        std::lock_guard lock(stateMutex_);
        currentFlowItemKind_ = previous;
    }
    viewControllerOnMain(std::move(item), std::move(handler));
}

// Used once the history is empty, and applies the same test as finishPreparation made for the
// first item.
bool HXFlowController::languageChooserReturnAllowedFromFirst() const {
    return firstFlowItemKind() == HXFlowItemKind::Country && HXLanguageChooserReturnAllowed();
}

// MARK: - Completion and side trips

void HXFlowController::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                         CompletionActionHandler handler) {
    const auto current = currentFlowItemKind();
    auto item = current ? itemCache_.flowItem(*current) : nullptr;
    if (!item) {
        HXLogFault("Somehow completing a flow item without a current flow item");
        return handler(PelwickWindowControllerFlowCompletionAction::Stay);
    }
    // Shared between copies of the reply function; the atomic exchange lets exactly one reply
    // through, even if two arrive on different threads.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    item->flowItemCompleted(navigationType, [self = shared_from_this(), answered, handler](auto action) {
        if (answered->exchange(true)) return;  // an item that replies twice is heard once
        inBackground([self, action, handler] {
            {
                std::lock_guard lock(self->stateMutex_);
                // Going forward or back ends a side trip. The origin becomes current again before
                // the handler hears the action, so the navigation that follows starts from the
                // item that began the trip; other actions leave the trip under way.
                if (self->originatingSideTripFlowItemKind_ &&
                    (action == PelwickWindowControllerFlowCompletionAction::Forward ||
                     action == PelwickWindowControllerFlowCompletionAction::Back)) {
                    self->currentFlowItemKind_ = self->originatingSideTripFlowItemKind_;
                    self->originatingSideTripFlowItemKind_.reset();
                }
            }
            handler(action);
        });
    });
}

// Shows an item outside the flow order and remembers where the trip began. It runs wholly on the
// caller's thread, the fetching of the pane included, so it belongs on the main thread, where
// panes are fetched elsewhere in this controller. The history is not touched.
std::shared_ptr<PelwickViewController> HXFlowController::navigateToSideTrip(std::string_view identifier) {
    const auto kind = flowItemKindFromRawValue(identifier);
    if (!kind) {
        HXLogFault(fmt::format("Unable to construct a flow item from identifier: {}", identifier));
        return nullptr;
    }
    {
        // Testing for a trip and starting one happen under the same lock, so two callers can't
        // both begin one.
        std::unique_lock lock(stateMutex_);
        if (originatingSideTripFlowItemKind_) {
            lock.unlock();
            HXLogFault("Trying to go on a side trip when already on one");
            return nullptr;
        }
        originatingSideTripFlowItemKind_ = currentFlowItemKind_;
    }
    auto item = itemCache_.flowItem(*kind);
    if (!item) {
        HXLogFault("Unable to go on side trip, cannot create flow item");
        return nullptr;
    }
    {
        std::lock_guard lock(stateMutex_);
        currentFlowItemKind_ = kind;
    }
    return item->viewController();
}

// Ends a trip without an item completing. When no trip is under way the current kind stays as it
// is, so an extra call does no harm.
void HXFlowController::returnFromSideTrip() {
    std::lock_guard lock(stateMutex_);
    if (originatingSideTripFlowItemKind_) currentFlowItemKind_ = originatingSideTripFlowItemKind_;
    originatingSideTripFlowItemKind_.reset();
}

// The flag is set while the first item is being determined, so a call before the preparation
// prints nothing.
void HXFlowController::printDebugDeprecationMessageIfApplicable() {
    if (usingDeprecatedFirstPaneIdentifier_ && debugSwitches_->isInternalBuild()) {
        debugSwitches_->printDeprecationMessage();
    }
}

// MARK: - Properties

std::shared_ptr<HXFlowItem> HXFlowController::flowItem(HXFlowItemKind kind) { return itemCache_.flowItem(kind); }

// False until a preparation has found an item, and also afterwards if the search came to nothing.
bool HXFlowController::hasFirstFlowItem() const { return firstFlowItemKind().has_value(); }

// Gives a strong reference taken under the mutex, so the delegate can't go away while the caller
// uses it; null when none is set or it is already gone.
std::shared_ptr<DrummetFinishedDelegate> HXFlowController::drummetFinishedDelegate() const {
    std::lock_guard lock(stateMutex_);
    return drummetFinishedDelegate_.lock();
}

void HXFlowController::setDrummetFinishedDelegate(std::weak_ptr<DrummetFinishedDelegate> delegate) {
    std::lock_guard lock(stateMutex_);
    drummetFinishedDelegate_ = std::move(delegate);
}

// Returns a copy, as the other getters do, so callers hold no lock. The value may be out of date
// by the time it is used.
std::optional<HXFlowItemKind> HXFlowController::currentFlowItemKind() const {
    std::lock_guard lock(stateMutex_);
    return currentFlowItemKind_;
}

std::optional<HXFlowItemKind> HXFlowController::firstFlowItemKind() const {
    std::lock_guard lock(stateMutex_);
    return firstFlowItemKind_;
}

std::optional<HXFlowItemKind> HXFlowController::originatingSideTripFlowItemKind() const {
    std::lock_guard lock(stateMutex_);
    return originatingSideTripFlowItemKind_;
}

// Oldest first, without duplicates and without items excluded from the back history.
std::vector<HXFlowItemKind> HXFlowController::completedFlowItems() const {
    std::lock_guard lock(stateMutex_);
    return completedFlowItems_;
}
