/*
 * Puts the manual wired pane into the setup flow and turns its Next button into an applied network
 * configuration. descriptor() supplies the factory, needsToRun() may pass the step over, and
 * flowItemCompleted() answers Back at once or hands over to applyWiredSettings(). That method
 * validates on the main queue, then has the networking manager apply the wired settings the pane
 * has already stored there. The reply tells the window to stay, move on, or keep its buttons
 * disabled.
 */
#include "network/connection/EthernetFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/state/SetupStateManager.h"
#include "network/NetworkingManager.h"
#include "network/connection/NetworkFlowItemManagers.h"
#include "platform/dispatch/DispatchQueue.h"

namespace network {

using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;

HXFlowItemDescriptor EthernetFlowItem::descriptor() {
    auto descriptor = sharedDescriptor(HXFlowItemKind::Ethernet);
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        auto managers = NetworkFlowItemManagers::of(*state);
        // The item dereferences its networking manager without checking, so no item is made when
        // there is none.
        if (!managers.networkManager) return nullptr;
        return std::make_shared<EthernetFlowItem>(managers.networkManager, managers.wifiManager,
                                                  state->primaryDrummetType(), state->secondaryDrummetType());
    };
    return descriptor;
}

std::shared_ptr<PelwickViewController> EthernetFlowItem::viewController() { return ethernetViewController(); }

std::shared_ptr<EthernetManualSetupController> EthernetFlowItem::ethernetViewController() {
    // The pane is made on first request; the lock makes callers on different threads share one
    // pane.
    std::lock_guard lock(mutex_);
    if (!viewController_) viewController_ = EthernetManualSetupController::make(networkManager_);
    return viewController_;
}

void EthernetFlowItem::needsToRun(NeedsToRunReply reply) {
    if (isInternetReachable() && isConnectedToWiFi() && !networkManager_->userSelectedAlternateNetworkSetup()) {
        HXLog("Skipping ethernet because Kivo is already online using Wi-Fi");
        return reply(false);
    }
    reply(baseNeedsToRun());
}

void EthernetFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                         CompletionReply reply) {
    if (navigationType == Navigation::Back) {
        networkManager_->setUserDeclinedNetwork(false);
        return reply(Action::Back);
    }
    reply(applyWiredSettings());
}

Action EthernetFlowItem::applyWiredSettings() {
    auto pane = ethernetViewController();
    bool valid = false;
    // Validation reads and changes views, so it runs on the main queue while this thread waits for
    // the result.
    platform::DispatchQueue::main()->sync([&] { valid = pane->validateInput(); });
    if (!valid) return Action::Stay;
    networkManager_->setUserChoice(kUserChoiceLAN);
    networkManager_->setSecondsToWaitForInternetReachability(15);
    HXLog("Attempting to set up network...");
    PelwickErrorAlertDictionary alert;
    if (networkManager_->applySettings(&alert)) {
        // Applied settings move the flow forward even when the internet is still unreachable; that
        // case is recorded as a declined network.
        networkManager_->setUserDeclinedNetwork(!networkManager_->internetIsReachable());
        return Action::Forward;
    }
    if (alert.title || alert.body) {
        // The alert is shown later on the main queue, and the weak pointer lets it be dropped if
        // the pane is gone by then.
        std::weak_ptr<EthernetManualSetupController> weak = pane;
        platform::DispatchQueue::main()->async([weak, alert = std::move(alert)]() mutable {
            if (auto self = weak.lock()) self->displayApplySettingsErrorWithDictionary(std::move(alert));
        });
    }
    return Action::KeepButtonsDisabled;
}

}  // namespace network
