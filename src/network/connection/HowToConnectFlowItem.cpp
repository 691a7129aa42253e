/*
 * Decides whether the connection-choice pane runs and turns the chosen radio button into state on
 * the networking manager. needsToRun applies the base class's rule first, then looks at the
 * alternate-setup flag and the Wi-Fi manager. On Next, flowItemCompleted relies on completeNext,
 * which reads the pane's selection on the main queue and goes forward, warns, or continues into
 * joinWiFi. One pane is made on first request and reused, and alerts reach it through the main
 * queue.
 */
#include "network/connection/HowToConnectFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/state/SetupStateManager.h"
#include "network/NetworkingManager.h"
#include "network/connection/NetworkFlowItemManagers.h"
#include "network/wifi/WiFiManagerInterface.h"
#include "platform/dispatch/DispatchQueue.h"

namespace network {

using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;

HXFlowItemDescriptor HowToConnectFlowItem::descriptor() {
    auto descriptor = sharedDescriptor(HXFlowItemKind::HowToConnect);
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        auto managers = NetworkFlowItemManagers::of(*state);
        // Refusing to make an item here is what lets the methods below use networkManager_
        // unchecked; wifiManager_ may still be null and is tested at each use.
        if (!managers.networkManager) return nullptr;
        return std::make_shared<HowToConnectFlowItem>(managers.networkManager, managers.wifiManager,
                                                      state->primaryDrummetType(), state->secondaryDrummetType());
    };
    return descriptor;
}

std::shared_ptr<PelwickViewController> HowToConnectFlowItem::viewController() { return connectViewController(); }

std::shared_ptr<HowDoYouConnectController> HowToConnectFlowItem::connectViewController() {
    // The lock makes first requests from different threads agree on one pane, so the selection is
    // read from the same object that is displayed.
    std::lock_guard lock(mutex_);
    if (!viewController_) viewController_ = HowDoYouConnectController::make(networkManager_, wifiManager_);
    return viewController_;
}

void HowToConnectFlowItem::needsToRun(NeedsToRunReply reply) {
    if (!baseNeedsToRun()) return reply(false);
    if (networkManager_->userSelectedAlternateNetworkSetup()) return reply(true);
    // A null Wi-Fi manager counts as no available wavlet, so the pane runs.
    reply(!(wifiManager_ && wifiManager_->wavletAvailable()));
}

void HowToConnectFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                             CompletionReply reply) {
    switch (navigationType) {
    case Navigation::Next: return reply(completeNext());
    case Navigation::Back:
        // Both answers are withdrawn on the way back; a decline left set would make
        // networkSetupNeeded return false on the next pass.
        networkManager_->setUserSelectedAlternateNetworkSetup(false);
        networkManager_->setUserDeclinedNetwork(false);
        connectionSelection_ = HowDoYouConnectSelection::NoInternet;
        return reply(Action::Back);
    case Navigation::Alternate:
    case Navigation::Cancel: return reply(defaultFlowCompletionAction(navigationType));
    }
    reply(Action::Stay);
}

Action HowToConnectFlowItem::completeNext() {
    auto pane = connectViewController();
    HowDoYouConnectSelection selection = HowDoYouConnectSelection::NoInternet;
    // The block writes to a local by reference, which is valid only because sync waits for it to
    // finish.
    platform::DispatchQueue::main()->sync([&] { selection = pane->connectionSelection(); });
    connectionSelection_ = selection;
    switch (selection) {
    case HowDoYouConnectSelection::OtherNetworkOptions: networkManager_->setUserChoice(kUserChoiceLAN); break;
    case HowDoYouConnectSelection::WiFi: networkManager_->setUserChoice(kUserChoiceWiFi); break;
    case HowDoYouConnectSelection::NoInternet: networkManager_->setUserChoice(kUserChoiceNoInternet); break;
    }
    if (selection == HowDoYouConnectSelection::NoInternet) {
        networkManager_->setUserDeclinedNetwork(true);
        // The first NoInternet choice warns and stays on the pane; a second one finds the flag set
        // and goes forward.
        if (networkManager_->userReceivedNoInternetWarning()) return Action::Forward;
        HXLog("Prompting user to connect to the internet");
        networkManager_->setUserReceivedNoInternetWarning(true);
        showAlertOnMain(networkManager_->reachabilityErrorDictionary());
        return Action::KeepButtonsDisabled;
    }
    // Choosing a connection cancels a decline recorded by an earlier press of Continue.
    networkManager_->setUserDeclinedNetwork(false);
    if (selection == HowDoYouConnectSelection::OtherNetworkOptions) return Action::Forward;
    return joinWiFi();
}

Action HowToConnectFlowItem::joinWiFi() {
    networkManager_->setSecondsToWaitForInternetReachability(15);
    HXLog("Showing wifi UI for manual network join...");
    const bool joined = wifiManager_ && wifiManager_->joinNetworkUsingZQWifiUI();
    HXLog(std::string("Completed wifimanager manual network UI with result: ") + (joined ? "true" : "false"));
    if (!joined) return Action::Stay;
    PelwickErrorAlertDictionary alert;
    // The alternate-setup flag is cleared only once the settings are applied, so a failure leaves
    // it as it was.
    if (networkManager_->applySettings(&alert)) {
        networkManager_->setUserSelectedAlternateNetworkSetup(false);
        return Action::Forward;
    }
    if (alert.title || alert.body) showAlertOnMain(std::move(alert));
    return Action::KeepButtonsDisabled;
}

void HowToConnectFlowItem::showAlertOnMain(PelwickErrorAlertDictionary dictionary) {
    // The queued alert does not keep the pane alive and is dropped if the pane is gone by then.
    std::weak_ptr<HowDoYouConnectController> weak = connectViewController();
    platform::DispatchQueue::main()->async([weak, dictionary = std::move(dictionary)]() mutable {
        if (auto pane = weak.lock()) pane->displayApplySettingsErrorWithDictionary(std::move(dictionary));
    });
}

}  // namespace network
