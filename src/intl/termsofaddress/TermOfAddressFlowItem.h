#pragma once
// The flow item of the terms-of-address kind: asks whether the question is
// needed (not when it was seen, when a form is already set, or when a nearby
// device brought one, which it then applies), and commits the person's
// choice as the session's global inflection, in the per-user record and as
// an analytics opt-in; in the first-boot run the account being created keeps
// it too, for the tasks before its first login.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "flow/engine/HXPrimaryType.h"
#include "platform/locale/GrammaticalInflection.h"
#include "platform/locale/InflectionService.h"

#include <memory>
#include <mutex>

class HXAnalyticsManagerProtocol;
class HXPerUserState;
class ProximitySetupManagerProtocol;
class LocalUserAccountManagerProtocol;
class TermsOfAddressViewController;

class TermOfAddressFlowItem : public HXFlowItem, public std::enable_shared_from_this<TermOfAddressFlowItem> {
public:
    static constexpr const char* kAnalyticsKey = "termsOfAddress";

    struct Parts {
        HXPerUserState& perUserState;
        std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager;
        std::shared_ptr<ProximitySetupManagerProtocol> proximityManager;
        HXPrimaryType primaryDrummetType = HXPrimaryType::Pelwick;
        std::shared_ptr<LocalUserAccountManagerProtocol> localAccountManager;
        std::shared_ptr<const platform::locale::InflectionService> inflections;
    };

    explicit TermOfAddressFlowItem(Parts parts);
    static HXFlowItemDescriptor descriptor();

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    void commit(const platform::locale::GrammaticalInflection& inflection, bool optedIn);

    Parts parts_;
    std::mutex mutex_;
    std::shared_ptr<TermsOfAddressViewController> termOfAddressVC_;
};
