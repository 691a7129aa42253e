/*
 * Decides whether the cloud sign-in pane is needed, creates that pane on demand and does the
 * follow-up work when it is left or passed over. needsToRun asks the shared gate first and then
 * whether the user is signed in already; after a user-session change a credentials migration comes
 * between the two. The migration's completion and a timer race to ask the second question, and
 * shared state makes sure that only one of them does. Leaving the pane reports the person's choice
 * and may start the priming tasks.
 */
#include "cloudaccount/signin/CirrantLoginFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "cloudaccount/signin/CirrantLoginViewController.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/PreloginTasksManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"

#include <atomic>

HXFlowItemDescriptor CirrantLoginFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::CirrantLogin;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::ResumePostUserSessionChange};
    d.skipKey = PelwickSkipKey::CorvaneID;
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        return std::make_shared<CirrantLoginFlowItem>(state);
    };
    d.flowItemSkipped = &CirrantLoginFlowItem::flowItemSkipped;
    return d;
}

void CirrantLoginFlowItem::flowItemSkipped(FlowItemSkipReason, SetupStateManager& setupStateManager) {
    // Being passed over starts the tasks only for this primary type, which is not among those the
    // descriptor supports.
    if (setupStateManager.primaryDrummetType() == HXPrimaryType::Pelwick)
        HXNeighbourDefaults::kickoffPrimingTasks(setupStateManager.preloginTasksManager().get());
}

CirrantLoginFlowItem::CirrantLoginFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager)
    : CirrantBaseFlowItem(setupStateManager),
      preloginTasksManager_(setupStateManager->preloginTasksManager()),
      cloudConfigurationManager_(setupStateManager->cloudConfigurationManager()) {}

std::shared_ptr<PelwickViewController> CirrantLoginFlowItem::viewController() {
    // The lock makes the test and the creation one step, so that concurrent callers get the same
    // pane.
    std::lock_guard lock(mutex_);
    if (!viewController_) {
        viewController_ = std::make_shared<CirrantLoginViewController>();
        viewController_->setSetupStateManager(setupStateManager_.lock());
    }
    return viewController_;
}

bool CirrantLoginFlowItem::userIsNotSignedIn(const std::shared_ptr<HXCirrantUtilitiesProtocol>& utilities,
                                             const std::shared_ptr<HXUAProtocol>& userAgent) {
    // Without the utilities nothing can show that the user is signed in, so the pane is offered.
    if (utilities && utilities->targetUserSignedIntoCirrant(userAgent)) {
        HXLog("Skipping Cirrant sign in because user is already signed in");
        return false;
    }
    return true;
}

void CirrantLoginFlowItem::needsToRun(NeedsToRunReply reply) {
    // The gate comes first, so a run without the cloud flow neither starts the migration nor asks
    // the agent.
    if (!shouldRunCirrantFlow()) return reply(false);
    // In every other run the question is answered on the calling thread, with no migration.
    if (secondaryDrummetType_ != HXSecondaryType::ResumePostUserSessionChange)
        return reply(userIsNotSignedIn(cirrantUtilities_, useragent_));
    // The migration's answer is not used: the sign-in question follows in
    // every case, asked by whichever comes first, the completion or the bound.
    struct Pending {
        std::atomic<bool> decided{false};
        std::mutex mutex;
        std::shared_ptr<platform::DelayedCall> expiry;
    };
    // Shared by the timer's and the completion's copies of `decide`, and so alive until both are
    // gone.
    auto pending = std::make_shared<Pending>();
    auto decide = [pending, utilities = cirrantUtilities_, agent = useragent_,
                   reply = std::move(reply)](bool timedOut) {
        // exchange returns the previous value, so the first caller sees false and goes on; the
        // second sees true and returns. The reply is therefore given once, even if both arrive
        // together.
        if (pending->decided.exchange(true)) return;
        {
            std::lock_guard lock(pending->mutex);
            // After a completion this stops the two-minute timer. The reset also drops the handle,
            // whose block holds `pending` in turn.
            if (pending->expiry) pending->expiry->cancel();
            pending->expiry.reset();
        }
        if (timedOut) HXLog("Timed out waiting for the single sign-on credentials migration");
        // The completion may come on the main thread; the sign-in question may wait for the agent.
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async(
            [utilities, agent, reply] { reply(userIsNotSignedIn(utilities, agent)); });
    };
    {
        // Held while the timer is armed and its handle stored, so that a `decide` on another
        // thread cannot look for the handle halfway through.
        std::lock_guard lock(pending->mutex);
        auto expiry = platform::DispatchQueue::global(platform::QoS::UserInitiated)
                          ->asyncAfter(kMigrationBound, [decide] { decide(true); });
        // If the timer has already decided, the handle is not stored, since the reset in `decide`
        // may have no later chance to clear it.
        if (!pending->decided) pending->expiry = std::move(expiry);
    }
    // Started after the timer is in place, so even an immediate completion finds a handle to
    // cancel. The lock is released by then, as `decide` takes it itself.
    HXNeighbourDefaults::migrateSSOCredentials(cloudConfigurationManager_.get(), [decide](bool) { decide(false); });
}

void CirrantLoginFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                             CompletionReply reply) {
    // Only moving forward counts as a choice; going back reports nothing.
    if (navigationType == PelwickWindowControllerNavigationType::Next && analyticsManager_)
        analyticsManager_->optedInToFeature(optedIntoCirrant(), "cirrant_first_login");
    // A missing manager counts as no account. The tasks start whichever way the pane is left, as
    // the navigation type is not tested here.
    if (secondaryDrummetType_ == HXSecondaryType::ResumePostUserSessionChange &&
        (!cloudManager_ || cloudManager_->acAccount().isNull())) {
        HXLog("ResumePostUserSessionChange and no Corvane Account, triggering priming tasks");
        HXNeighbourDefaults::kickoffPrimingTasks(preloginTasksManager_.get());
    }
    reply(defaultFlowCompletionAction(navigationType));
}
