/*
 * Decides whether the Wi-Fi pane is needed and carries out what the person chose on it. Unless the
 * debug value forces the pane, needsToRun first tries the networks handed over by a nearby device
 * and asks for the pane only when that did not work out. flowItemCompleted then turns the button
 * pressed into an answer for the flow, with Next going through joinSelectedNetwork. The pane is
 * made on first request and shared from then on. One mutex guards the pane and the other the
 * outcome of the handed-over join, so a slow join does not hold up a request for the pane.
 */
#include "network/wifi/WiFiFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/state/HXDebugValues.h"
#include "flow/state/SetupStateManager.h"
#include "network/NetworkingManager.h"
#include "network/connection/NetworkFlowItemManagers.h"
#include "network/wifi/WiFiManagerInterface.h"
#include "platform/dispatch/DispatchQueue.h"

namespace network {

using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;

namespace {
// How long the networking manager waits for the internet after a Wi-Fi join.
constexpr std::int64_t kSecondsToWaitAfterWiFiJoin = 15;
}  // namespace

WiFiFlowItem::WiFiFlowItem(std::shared_ptr<NetworkingManagerInterface> networkManager,
                           std::shared_ptr<WiFiManagerInterface> wifiManager, HXPrimaryType primaryType,
                           HXSecondaryType secondaryType, Neighbours neighbours)
    : NetworkingBaseFlowItem(std::move(networkManager), std::move(wifiManager), primaryType, secondaryType),
      neighbours_(std::move(neighbours)) {}

// make answers null when either manager is absent, so the item's methods use both without
// checking. The three neighbours are passed on as they are and may be null.
HXFlowItemDescriptor WiFiFlowItem::descriptor() {
    auto descriptor = sharedDescriptor(HXFlowItemKind::WiFi);
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        auto managers = NetworkFlowItemManagers::of(*state);
        if (!managers.networkManager || !managers.wifiManager) return nullptr;
        Neighbours neighbours{state->proximitySetupManager(), state->analyticsManager(),
                              state->softwareUpdateManager()};
        return std::make_shared<WiFiFlowItem>(managers.networkManager, managers.wifiManager,
                                              state->primaryDrummetType(), state->secondaryDrummetType(),
                                              std::move(neighbours));
    };
    // A skipped pane does not keep the radio scanning.
    descriptor.flowItemSkipped = [](FlowItemSkipReason, SetupStateManager& state) {
        if (auto wifi = NetworkFlowItemManagers::of(state).wifiManager) wifi->stopPollingForNetworks();
    };
    return descriptor;
}

std::shared_ptr<PelwickViewController> WiFiFlowItem::viewController() { return wifiViewController(); }

// Made under the lock, since the flow's background tasks and viewController() can both get here
// first. The update check is set before the pane is handed out, so no caller gets a pane without
// it.
std::shared_ptr<SelectWiFiController> WiFiFlowItem::wifiViewController() {
    std::lock_guard lock(mutex_);
    if (!viewController_) {
        viewController_ = SelectWiFiController::make(wifiManager_, networkManager_);
        viewController_->setUpdateCheck({primaryType_, neighbours_.softwareUpdateManager});
    }
    return viewController_;
}

void WiFiFlowItem::needsToRun(NeedsToRunReply reply) {
    const auto force = HXDebugInitializationDictValueForKey("ForceWiFi");
    // A boolean decides by itself; otherwise a number does, so 1 forces the pane, 0 does not, and
    // a value that is neither counts as 0.
    if (force && force->boolValue().value_or(force->integerValue().value_or(0) != 0)) {
        HXLog("Forcing WiFi pane to show because debug is set");
        return reply(true);
    }
    // Has side effects: the first pass with handed-over networks really joins and applies settings
    // here, before the general check is asked.
    if (joinedUsingProximityNetworks()) return reply(false);
    if (!baseNeedsToRun()) return reply(false);
    reply(wifiManager_->wavletAvailable());
}

bool WiFiFlowItem::joinedUsingProximityNetworks() {
    auto* proximity = neighbours_.proximityManager.get();
    const auto networks = HXNeighbourDefaults::wifiNetworks(proximity);
    const auto passwords = networks ? HXNeighbourDefaults::wifiPasswords(proximity) : std::nullopt;
    bool joined = false;
    if (networks && passwords) {
        std::lock_guard lock(proximityMutex_);
        // Failure is remembered as well as success, so a later pass does not try again. The lock
        // is held through the join, so a second caller waits and then reads the same outcome. With
        // no networks or passwords nothing is stored, and a later pass can still try.
        if (!proximityOutcome_) {
            bool applied = false;
            if (wifiManager_->joinNetworkUsingProximityNetworks(*networks, *passwords)) {
                // Set before applySettings so that the wait is in force when the settings are
                // applied. A join whose settings fail counts as not joined.
                networkManager_->setSecondsToWaitForInternetReachability(kSecondsToWaitAfterWiFiJoin);
                applied = networkManager_->applySettings(nullptr);
            }
            proximityOutcome_ = applied;
        }
        joined = *proximityOutcome_;
    }
    HXNeighbourDefaults::noteNetworkJoinedUsingProximityData(neighbours_.analyticsManager.get(), joined);
    return joined;
}

void WiFiFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) {
    switch (navigationType) {
    case Navigation::Next: return reply(joinSelectedNetwork());
    case Navigation::Alternate:
        networkManager_->setUserSelectedAlternateNetworkSetup(true);
        networkManager_->setUserDeclinedNetwork(false);
        return reply(Action::Forward);
    case Navigation::Back:
        networkManager_->setUserSelectedAlternateNetworkSetup(false);
        networkManager_->setUserDeclinedNetwork(false);
        return reply(Action::Back);
    case Navigation::Cancel: return reply(Action::Stay);
    }
    // A navigation type that no case names still gets its reply, and the pane stays.
    reply(Action::Stay);
}

Action WiFiFlowItem::joinSelectedNetwork() {
    auto pane = wifiViewController();
    // sync, not async: the selection is locked before the join below starts.
    platform::DispatchQueue::main()->sync([&] { pane->setLockTableViewSelection(true); });
    networkManager_->setUserChoice(kUserChoiceWiFi);
    networkManager_->setSecondsToWaitForInternetReachability(kSecondsToWaitAfterWiFiJoin);
    HXLog("Attempting to set up network...");
    PelwickErrorAlertDictionary alert;
    const bool applied = wifiManager_->applySettings(&alert);
    // A failure that brings neither title nor body shows no alert. The alert is moved into the
    // block, so it must not be read after this point.
    if (!applied && (alert.title || alert.body)) {
        std::weak_ptr<SelectWiFiController> weak = pane;
        platform::DispatchQueue::main()->async([weak, alert = std::move(alert)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            self->displayApplySettingsErrorWithDictionary(std::move(alert));
            // Unlocked after the alert is put up, so that another network can be chosen.
            self->setLockTableViewSelection(false);
        });
    }
    // Judged by whether the internet is reachable, not by `applied`: a join that worked on a
    // network without internet still sets the flag.
    networkManager_->setUserDeclinedNetwork(!networkManager_->internetIsReachable());
    return applied ? Action::Forward : Action::KeepButtonsDisabled;
}

}  // namespace network
