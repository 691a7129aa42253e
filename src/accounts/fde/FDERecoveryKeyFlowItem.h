#pragma once
// The recovery-key step of the per-user run (kind FDERecoveryKey), right
// after the disk-encryption offer: shows the key pane when enrollment asks
// for the key, when encryption was chosen without the cloud account keeping
// the key, or when the key needs repair; otherwise it may only make the key
// (under an enrollment force, or when encryption is turned on by default with
// the key escrowed). Next records encryption as chosen.
//
// Without a per-user agent the item is not built and the kind is passed over.

#include "accounts/fde/FDEBaseFlowItem.h"

#include <mutex>

class CirrantEnableFDEWriteDownRecoveryKeyViewController;

class FDERecoveryKeyFlowItem : public FDEBaseFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    FDERecoveryKeyFlowItem(std::shared_ptr<SetupStateManager> setupStateManager,
                           std::shared_ptr<HXUAProtocol> useragent,
                           std::shared_ptr<CirrantManagerProtocol> cloudManager, HXPerUserState& perUserState,
                           HXDiskEncryptionOfferServices services);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

    std::shared_ptr<CirrantEnableFDEWriteDownRecoveryKeyViewController> fdeViewController();

private:
    std::mutex mutex_;
    std::shared_ptr<CirrantEnableFDEWriteDownRecoveryKeyViewController> pane_;
};
