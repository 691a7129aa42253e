#pragma once
// The flow-item contract: one object per pane kind, built at most once per run
// by the flow controller and kept until the end of the run, so an item keeps
// its state across Back and forward.
//
// The instance requirements live here; the static ones (supported setup types,
// skip key, express features, the constructor and the skipped-notice) are the
// kind's HXFlowItemDescriptor, so the engine asks them without building an
// item.
//
// Threads: viewController() is asked on the main thread; every other
// requirement from a background task of the flow controller. An item that
// touches its pane inside needsToRun() or flowItemCompleted() moves to the
// main thread itself. Each reply is called exactly once, on any thread.

#include "flow/engine/ExpressSetupFeature.h"
#include "flow/engine/PelwickWindowControllerFlowCompletionAction.h"
#include "flow/engine/PelwickWindowControllerNavigationType.h"

#include <cstdint>
#include <functional>
#include <memory>

class ExpressSetupManagerProtocol;
class HXAnalyticsManagerProtocol;
class PelwickViewController;

class HXFlowItem {
public:
    using NeedsToRunReply = std::function<void(bool)>;
    using CompletionReply = std::function<void(PelwickWindowControllerFlowCompletionAction)>;

    virtual ~HXFlowItem() = default;

    // The item's pane, built on the first request and the same object on every
    // later one. Main thread only.
    virtual std::shared_ptr<PelwickViewController> viewController() = 0;

    // Whether Back may return to this item from the item that follows it.
    virtual bool allowsNavigatingBack() const { return true; }

    // Whether the pane is to be shown now; asked at the first-item search and
    // at every forward step, never on Back or for a side trip.
    virtual void needsToRun(NeedsToRunReply reply) { reply(true); }

    // The person left the pane with a button: commit what the pane collected
    // and say what the window does next.
    virtual void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) {
        reply(defaultFlowCompletionAction(navigationType));
    }

    // When true, leaving the item forward neither records it in the back
    // history nor changes whether Back is allowed.
    virtual bool excludedFromBackHistory() const { return false; }

    // Never asked; every item keeps the default.
    virtual std::int64_t unusedValue() const { return 0; }

    // The opt-in items' shared report, made when the person leaves the pane
    // forward: for a feature that express setup offers, analytics record the
    // express value beside `newValue` (also when they are equal, and whether
    // or not express setup was accepted). Nothing without an express-setup
    // manager or for a feature it does not offer. On the caller's thread.
    static void noteExpressSettingDifference(
        ExpressSetupFeature feature, bool newValue, const ExpressSetupManagerProtocol* expressSetupManager,
        const std::shared_ptr<HXAnalyticsManagerProtocol>& analyticsManager = defaultExpressAnalyticsManager());
    // The process's analytics collector (the state object's), read at each call.
    static std::shared_ptr<HXAnalyticsManagerProtocol> defaultExpressAnalyticsManager();
    static void setDefaultExpressAnalyticsManager(std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager);
};
