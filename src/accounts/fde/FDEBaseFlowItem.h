#pragma once
// What the two disk-encryption flow items share: their inputs and the base
// decision whether the offer is made (express setup, enrollment force,
// eligibility, skip key), which can also settle the outcome silently.
//
// Everything the items decide lands in the cloud-account state; nothing is
// applied here (the tasks before the first login hand it to the agent).
//
// A silent enable never leaves the recovery key nobody has: under an
// enrollment force that does not ask for the key to be shown, the key goes to
// device management when the escrow mode says so, to the cloud account only
// when one is signed in and cloud recovery is possible, and otherwise the
// key pane is shown instead. Threads: the flow controller's.

#include "flow/eligibility/HXDiskEncryptionOffer.h"
#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "flow/engine/HXSecondaryType.h"

#include <memory>

class CirrantManagerProtocol;
class HXPerUserState;
class HXUAProtocol;

class FDEBaseFlowItem : public HXFlowItem {
public:
    bool shouldShowFDEUpsell();
    bool allowsNavigatingBack() const override { return true; }

    // The static answers both kinds share.
    static HXFlowItemDescriptor sharedDescriptor(HXFlowItemKind kind);

protected:
    FDEBaseFlowItem(std::shared_ptr<SetupStateManager> setupStateManager, std::shared_ptr<HXUAProtocol> useragent,
                    std::shared_ptr<CirrantManagerProtocol> cloudManager, HXPerUserState& perUserState,
                    HXDiskEncryptionOfferServices services);

    bool forcedByEnrollment() const;
    bool shouldShowFDERecoveryKey() const;
    // The cloud account can keep the recovery key: one is signed in, it is
    // not managed, setup was not aborted, and device management does not
    // take the key.
    bool cloudRecoveryPossible() const;
    // The key will be kept by device management or the cloud account.
    bool keyIsEscrowed() const;

    std::shared_ptr<SetupStateManager> setupStateManager_;
    std::shared_ptr<HXUAProtocol> useragent_;
    std::shared_ptr<CirrantManagerProtocol> cloudManager_;
    HXPerUserState& perUserState_;
    HXDiskEncryptionOfferServices services_;
    HXSecondaryType secondaryDrummetType_;
};
