/*
 * Decides whether a disk-encryption pane is offered and, under an enrollment force, may settle the
 * choice instead by writing to the cloud-account state. shouldShowFDEUpsell weighs the express
 * setting first, then eligibility, then the force, and the skip key last. The predicates before it
 * answer who could keep the recovery key. A false answer can therefore mean that encryption is not
 * offered, or that it has just been marked as enabled.
 */
#include "accounts/fde/FDEBaseFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/engine/ExpressSetupFeature.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/ExpressSetupManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/state/SetupStateManager.h"

namespace {
constexpr const char* kName = "FDEBaseFlowItem";
}

HXFlowItemDescriptor FDEBaseFlowItem::sharedDescriptor(HXFlowItemKind kind) {
    HXFlowItemDescriptor d;
    d.kind = kind;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::FLO,
                                 HXSecondaryType::ResumePostUserSessionChange};
    // An item that was passed over still reports that no offer was made; without an analytics
    // manager the report is dropped.
    d.flowItemSkipped = [](FlowItemSkipReason, SetupStateManager& state) {
        if (auto analytics = state.analyticsManager()) analytics->noteFDEWasOffered(false);
    };
    return d;
}

// secondaryDrummetType_ reads the member setupStateManager_, because the parameter has been moved
// from by then. This relies on setupStateManager_ staying declared before it in the class, since
// members are initialized in declaration order.
FDEBaseFlowItem::FDEBaseFlowItem(std::shared_ptr<SetupStateManager> setupStateManager,
                                 std::shared_ptr<HXUAProtocol> useragent,
                                 std::shared_ptr<CirrantManagerProtocol> cloudManager, HXPerUserState& perUserState,
                                 HXDiskEncryptionOfferServices services)
    : setupStateManager_(std::move(setupStateManager)),
      useragent_(std::move(useragent)),
      cloudManager_(std::move(cloudManager)),
      perUserState_(perUserState),
      services_(std::move(services)),
      secondaryDrummetType_(setupStateManager_->secondaryDrummetType()) {}

bool FDEBaseFlowItem::forcedByEnrollment() const {
    return HXNeighbourDefaults::shouldForceFDEForZelt(services_.cloudConfiguration.get());
}

bool FDEBaseFlowItem::shouldShowFDERecoveryKey() const {
    return HXNeighbourDefaults::shouldShowFDERecoveryKey(services_.cloudConfiguration.get());
}

bool FDEBaseFlowItem::cloudRecoveryPossible() const {
    if (!cloudManager_ || cloudManager_->shouldEscrowFDEKeyToMDM()) return false;
    if (cloudManager_->abortSetup() || cloudManager_->isQuimb() || !cloudManager_->username()) return false;
    return HXNeighbourDefaults::cirrantUtilities(services_.cirrantUtilities)->targetUserSignedIntoCirrant(useragent_);
}

// Needs a non-null cloudManager_. The cloud account counts as keeper when recovery through it has
// been chosen and is still possible, so a choice made before the account became unusable does not
// count.
bool FDEBaseFlowItem::keyIsEscrowed() const {
    return cloudManager_->shouldEscrowFDEKeyToMDM() || (cloudManager_->useFDECirrantRecovery() && cloudRecoveryPossible());
}

bool FDEBaseFlowItem::shouldShowFDEUpsell() {
    const bool force = forcedByEnrollment();
    const bool showKey = shouldShowFDERecoveryKey();
    const bool eligible = HXTargetUserGetsFDEUpsellExtended(useragent_, services_.cloudConfiguration.get(),
                                                            perUserState_, services_.skipKeys.get(), services_);
    const bool skip = services_.skipKeys && services_.skipKeys->shouldSkipPane(PelwickSkipKey::Dravik);

    auto express = setupStateManager_->expressSetupManager();
    if (express && express->usingExpressValueForFeature(ExpressSetupFeature::Dravik)) {
        if (express->boolValueForFeature(ExpressSetupFeature::Dravik)) {
            HXLOG_AT(kName, "Skipping FDE because it is already enabled in express");
            return false;
        }
        // An express value of false yields to a force, but only for an eligible user; otherwise
        // the express choice stands.
        if (force && eligible) {
            HXLOG_AT(kName, "Overriding express setting for FDE because Zelt says it needs to show");
            return true;
        }
        HXLOG_AT(kName, "Skipping FDE upsell because express has it set to false");
        return false;
    }
    if (!eligible) {
        HXLOG_AT(kName, "Skipping FDE upsell because not eligible");
        return false;
    }
    // Settles the outcome without a pane when someone can keep the key. For example, with force
    // true, showKey false, no device-management escrow and a usable cloud account, cloud recovery
    // is set to true, encryption is marked enabled and the answer is false.
    if (force && !showKey) {
        if (cloudManager_->shouldEscrowFDEKeyToMDM()) {
            cloudManager_->setUseFDECirrantRecovery(false);
        } else if (cloudRecoveryPossible()) {
            cloudManager_->setUseFDECirrantRecovery(true);
        } else {
            HXLOG_AT(kName, "FDE is forced but no one could keep its recovery key: showing the recovery key");
            return true;
        }
        cloudManager_->setEnableFDE(true);
        HXLOG_AT(kName, "FDE is force enabled, marking it as enabled but not showing to the user");
        return false;
    }
    if (force) {
        HXLOG_AT(kName, "Forcing FDE upsell because cloud config says the recovery key needs to show");
        return true;
    }
    // Tested after the force, so a forced offer whose key must be shown wins over the skip key.
    if (skip) {
        HXLOG_AT(kName, "Skipping FDE upsell due to cloud config");
        return false;
    }
    return true;
}
