/*
 * Decides whether the nearby-phone sign-in pane is shown, builds it, and records how the person
 * left it. The decision is a chain in which needsToRun fetches the login password, askForSession
 * fetches the message session, and decide weighs the session and the launch reason, with each link
 * passing the reply on and a failed check answering false. Password and session are stored under
 * the mutex because the answers arrive on other threads. viewController hands both to the pane on
 * its first call, so it belongs after that chain has answered.
 */
#include "cloudaccount/signin/CorvaneAccountSignInFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "cloudaccount/signin/CorvaneAccountSignInViewController.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/ProximitySetupManagerProtocol.h"
#include "flow/state/SetupStateManager.h"

#include <fmt/format.h>

CorvaneAccountSignInFlowItem::CorvaneAccountSignInFlowItem(Parts parts, PaneMaker makePane)
    : parts_(std::move(parts)), makePane_(std::move(makePane)) {
    // An empty maker selects the real pane, while a caller that passes its own can stand in
    // another pane without touching the rest of the item.
    if (!makePane_)
        makePane_ = [](platform::ipc::SecretDictionary session, platform::Secret password,
                       std::shared_ptr<HXAnalyticsManagerProtocol> analytics) -> std::shared_ptr<PelwickViewController> {
            return CorvaneAccountSignInViewController::make(std::move(session), std::move(password), std::move(analytics));
        };
}

HXFlowItemDescriptor CorvaneAccountSignInFlowItem::descriptor() {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::CorvaneAccountSignIn;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    descriptor.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::ResumePostUserSessionChange};
    descriptor.skipKey = PelwickSkipKey::CorvaneID;
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        // Without a state or an agent no item is made. needsToRun calls the agent with no check of
        // its own, so this is where its presence is ensured for items made through the descriptor.
        if (!state) return nullptr;
        auto agent = state->hxuseragent();
        if (!agent) return nullptr;
        Parts parts;
        parts.launchReason = state->miniDrummetLaunchReason();
        parts.proximityManager = state->proximitySetupManager();
        parts.useragent = std::move(agent);
        parts.cloudManager = state->CirrantManager();
        parts.preloginTasksManager = state->preloginTasksManager();
        parts.analyticsManager = state->analyticsManager();
        parts.cloudConfigurationManager = state->cloudConfigurationManager();
        parts.networkingManager = state->networkingManager();
        return std::make_shared<CorvaneAccountSignInFlowItem>(std::move(parts));
    };
    return descriptor;
}

bool CorvaneAccountSignInFlowItem::allowsNavigatingBack() const {
    // With no cloud manager there is no record of a finished sign-in, so going back stays allowed.
    // The flag read here is the one flowItemCompleted writes.
    return !(parts_.cloudManager && parts_.cloudManager->completedProximitySignIn());
}

bool CorvaneAccountSignInFlowItem::hasLocalPassword() const {
    std::lock_guard lock(mutex_);
    return localPassword_.has_value();
}

platform::ipc::SecretDictionary CorvaneAccountSignInFlowItem::proximitySession() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can go on reading it while a reply on
    // another thread replaces the stored session.
    return proximitySession_;
}

std::shared_ptr<PelwickViewController> CorvaneAccountSignInFlowItem::viewController() {
    std::lock_guard lock(mutex_);
    // The pane is made once and kept, so a password or session stored after the first call doesn't
    // reach it. The maker runs with the mutex held and must not call hasLocalPassword or
    // proximitySession, which lock the same non-recursive mutex.
    if (!viewController_)
        viewController_ = makePane_(proximitySession_, localPassword_.value_or(platform::Secret()), parts_.analyticsManager);
    return viewController_;
}

void CorvaneAccountSignInFlowItem::needsToRun(NeedsToRunReply reply) {
    // Reachability comes first, so an offline run ends before the agent or the daemon is asked for
    // anything.
    if (!HXNeighbourDefaults::internetIsReachable(parts_.networkingManager.get())) {
        HXLog("Skipping Corvane ID sign in because internet is not reachable");
        return reply(false);
    }
    // The agent's answer comes within its operation's bound; none on expiry.
    std::weak_ptr<CorvaneAccountSignInFlowItem> weak = weak_from_this();
    // The callback holds only a weak reference, so a pending request doesn't keep the item alive.
    // If the item has gone by then, the flow still gets its answer, false. The item must be owned
    // by a shared_ptr, or the weak reference is empty from the start.
    parts_.useragent->getLocalUserSecret([weak, reply = std::move(reply)](std::optional<platform::Secret> secret) {
        auto self = weak.lock();
        if (!self) return reply(false);
        {
            // The inner block releases the mutex before hasLocalPassword takes it again; holding
            // it across that call would deadlock.
            std::lock_guard lock(self->mutex_);
            self->localPassword_ = std::move(secret);
        }
        if (!self->hasLocalPassword()) {
            HXLogFault("Attempting to set up Corvane Account with no local password. Skipping");
            return reply(false);
        }
        self->askForSession(std::move(reply));
    });
}

void CorvaneAccountSignInFlowItem::askForSession(NeedsToRunReply reply) {
    std::weak_ptr<CorvaneAccountSignInFlowItem> weak = weak_from_this();
    // One continuation serves both ways of getting a session, so storing and deciding happen in
    // the same order whether or not a proximity manager exists.
    auto store = [weak, reply = std::move(reply)](platform::ipc::SecretDictionary session) {
        auto self = weak.lock();
        if (!self) return reply(false);
        {
            std::lock_guard lock(self->mutex_);
            self->proximitySession_ = std::move(session);
        }
        self->decide(std::move(reply));
    };
    // No manager is treated as an empty session: decide then notes that no proximity connection
    // was available and answers false.
    if (!parts_.proximityManager) return store({});
    parts_.proximityManager->prepareForCorvaneAccountSignInWithCompletion(std::move(store));
}

void CorvaneAccountSignInFlowItem::decide(NeedsToRunReply reply) {
    auto* analytics = parts_.analyticsManager.get();
    // The session is tested before the launch reason, so analytics hears about the connection even
    // in runs that the launch reason then skips.
    if (proximitySession().values().empty()) {
        if (analytics) analytics->noteProximityConnectionAvailableForCorvaneAccountSignIn(false);
        HXLog("Proximity session is nil, skipping proximity Corvane Account sign in");
        return reply(false);
    }
    if (analytics) analytics->noteProximityConnectionAvailableForCorvaneAccountSignIn(true);
    // Converted to a number only so that both log messages can print it; the test below compares
    // the enum itself.
    const auto reason = static_cast<std::uint64_t>(parts_.launchReason);
    if (parts_.launchReason != HXMiniDrummetLaunchReason::PostUserSessionChange) {
        HXLog(fmt::format("Skipping Corvane Account flow for minidrummet launch reason: {}", reason));
        return reply(false);
    }
    // Its answer is not consulted: the migration only has to be over (or
    // counted as over at its bound) before the pane shows.
    HXNeighbourDefaults::migrateSSOCredentials(parts_.cloudConfigurationManager.get(),
                                               [reason, reply = std::move(reply)](bool) {
                                                   HXLog(fmt::format(
                                                       "Showing Corvane Account flow for minidrummet launch reason: {}",
                                                       reason));
                                                   reply(true);
                                               });
}

void CorvaneAccountSignInFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                                     CompletionReply reply) {
    // Only Next counts as signed in. Any other navigation type writes false to all three flags,
    // which also clears what an earlier pass through the pane had set.
    const bool signedIn = navigationType == PelwickWindowControllerNavigationType::Next;
    if (auto& cloud = parts_.cloudManager) {
        cloud->setCompletedProximitySignIn(signedIn);
        cloud->setAgreedToTOS(signedIn);
        cloud->setHasLoggedTargetUserIn(signedIn);
    }
    if (!signedIn) return reply(defaultFlowCompletionAction(navigationType));
    // Reached only after a sign-in, and started before the reply lets the flow move on.
    HXNeighbourDefaults::kickoffPrimingTasks(parts_.preloginTasksManager.get());
    reply(PelwickWindowControllerFlowCompletionAction::HideSpinnerAndForward);
}
