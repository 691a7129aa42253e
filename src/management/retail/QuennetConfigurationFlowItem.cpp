/*
 * Decides whether the retail pane is shown and what happens after it. The descriptor builds the
 * item around the shared pane and the daemon connection; needsToRun() checks management and
 * network at once, then waits for the service's answers through the pane's access object. On
 * completion the pane's success flag chooses between the usual flow action and removing the cookie
 * before quitting.
 */
#include "management/retail/QuennetConfigurationFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/NetworkingManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "management/retail/QuennetConfigurationViewController.h"
#include "management/retail/RetailDemoAccess.h"
#include "platform/dispatch/DispatchQueue.h"

#include <atomic>

// The state object is held weakly here, so the item does not keep it alive, and is then passed on
// to the pane. The pane must not be null.
QuennetConfigurationFlowItem::QuennetConfigurationFlowItem(
    std::shared_ptr<SetupStateManager> state, std::shared_ptr<HXSAConnectionProtocol> systemAdministrationConnection,
    std::shared_ptr<QuennetConfigurationViewController> viewController)
    : state_(state),
      systemAdministrationConnection_(std::move(systemAdministrationConnection)),
      viewController_(std::move(viewController)) {
    viewController_->setSetupStateManager(std::move(state));
}

HXFlowItemDescriptor QuennetConfigurationFlowItem::descriptor() {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::QuennetConfiguration;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    descriptor.supportedSecondaryTypes = {HXSecondaryType::None};
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        auto daemon = state ? state->systemAdministration() : nullptr;
        if (!daemon) return nullptr;
        return std::make_shared<QuennetConfigurationFlowItem>(state, std::move(daemon),
                                                              QuennetConfigurationViewController::sharedInstance());
    };
    return descriptor;
}

std::shared_ptr<PelwickViewController> QuennetConfigurationFlowItem::viewController() { return viewController_; }

void QuennetConfigurationFlowItem::needsToRun(NeedsToRunReply reply) {
    constexpr const char* kWhere = "-[QuennetConfigurationFlowItem needsToRun]";
    auto state = state_.lock();
    auto configuration = state ? state->cloudConfigurationManager() : nullptr;
    // Without a configuration manager the computer is not treated as managed and the check goes
    // on. If the state object itself is gone, networking is null too, and the next test answers
    // false.
    if (configuration && configuration->isManaged()) {
        HXLOG_AT(kWhere, "Skipping Quennet because device is managed");
        return reply(false);
    }
    auto networking = state ? state->networkingManager() : nullptr;
    if (!networking || !networking->internetIsReachable()) {
        HXLOG_AT(kWhere, "Skipping Quennet because internet is not reachable");
        return reply(false);
    }
    // The service's answers are asked once; the question waits for them
    // (within the service's bound) without holding a thread.
    auto access = viewController_->access();
    // True until whenKnown() has returned, which lets the callback tell an immediate answer from a
    // later one. It is shared because the callback can outlive this call.
    auto asking = std::make_shared<std::atomic<bool>>(true);
    // The callback holds the access object and the reply but not the item, so a pending answer
    // does not depend on the item's lifetime.
    access->whenKnown([access, asking, reply = std::move(reply)] {
        auto answer = [access, reply] {
            // Tested first: without the kit the answer is false and the enrollment state is not
            // asked for.
            if (!access->isVitrelKitAvailable()) {
                HXLOG_AT("-[QuennetConfigurationFlowItem needsToRun]",
                         "Skipping Quennet because VitrelKit is not available");
                return reply(false);
            }
            reply(access->isDeviceEnrolledOnGelbin());
        };
        // Known already: answered at once. Known later, on the service's
        // queue: the flow goes on from a queue of its own.
        if (asking->load()) return answer();
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async(answer);
    });
    asking->store(false);
}

void QuennetConfigurationFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                                     CompletionReply reply) {
    // Without a successful download the cookie stays and the navigation type alone picks the
    // action.
    if (!viewController_->quennetEnrollmentSuccess()) return reply(defaultFlowCompletionAction(navigationType));
    // The reply waits until the daemon has answered. A failed removal is only logged: the flow
    // quits either way.
    systemAdministrationConnection_->removeTOSRequiredCookie([reply = std::move(reply)](bool success) {
        HXLOGF_AT("-[QuennetConfigurationFlowItem flowItemCompleted:]", "Removed the license cookie with success: {}",
                  success ? "true" : "false");
        HXLOG_AT("-[QuennetConfigurationFlowItem flowItemCompleted:]", "Completed Quennet enrollment, quitting.");
        reply(PelwickWindowControllerFlowCompletionAction::Quit);
    });
}
