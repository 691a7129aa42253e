#pragma once
// The disk-encryption offer of the per-user run (kind CirrantFDE): asks for
// the escrow-redirect information at every forward visit, passes the offer
// over when the recovery key needs repair (the key pane does that), when the
// base decision says no, when enrollment wants the key pane directly, when
// cloud recovery is not possible without the by-default design, or when
// encryption can be turned on silently (by-default design, after a user
// switch, with the key escrowed). On leaving the pane it copies the person's
// choices into the cloud-account state.
//
// Without a per-user agent the item is not built and the kind is passed over.

#include "accounts/fde/FDEBaseFlowItem.h"
#include "platform/foundation/Error.h"

#include <mutex>
#include <optional>
#include <string>

class CirrantEnableFDEUpsellViewController;

class CirrantFDEFlowItem : public FDEBaseFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    CirrantFDEFlowItem(std::shared_ptr<SetupStateManager> setupStateManager, std::shared_ptr<HXUAProtocol> useragent,
                       std::shared_ptr<CirrantManagerProtocol> cloudManager, HXPerUserState& perUserState,
                       HXDiskEncryptionOfferServices services);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

    std::shared_ptr<CirrantEnableFDEUpsellViewController> cirrantFDEViewController();

private:
    void applyDebugDictionary();
    void noteExpressSettingDifference(bool newValue);

    std::mutex mutex_;
    std::optional<std::uint64_t> redirectMode_;
    std::optional<platform::Error> redirectError_;
    std::optional<std::string> redirectLocation_;
    std::shared_ptr<CirrantEnableFDEUpsellViewController> pane_;
};
