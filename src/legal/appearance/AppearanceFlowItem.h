#pragma once
// The appearance step of the per-user run: shown once per person (the
// record's "DidSeeAppearanceSetup"); on Next it records that the pane was
// seen and, in a first-boot run, applies the choice through the per-user
// agent and reports it to analytics. Without the per-user agent the item
// cannot be made and the kind is passed over.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "flow/engine/HXPrimaryType.h"

#include <memory>
#include <mutex>
#include <string>

class ExpressSetupManagerProtocol;
class HXAnalyticsManagerProtocol;
class HXAppearanceViewController;
class HXPerUserState;
class HXUAProtocol;

class AppearanceFlowItem : public HXFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    AppearanceFlowItem(HXPerUserState& perUserState, std::shared_ptr<HXUAProtocol> useragent, HXPrimaryType drummetType,
                       std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager,
                       std::shared_ptr<ExpressSetupManagerProtocol> expressManager);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::shared_ptr<HXAppearanceViewController> appearanceViewController();
    void applyChoice(CompletionReply reply);
    void reportChoice(const std::string& choice);

    std::mutex mutex_;
    std::shared_ptr<HXAppearanceViewController> appearanceViewController_;
    HXPerUserState& perUserState_;
    std::shared_ptr<HXUAProtocol> useragent_;
    HXPrimaryType drummetType_;
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager_;
    std::shared_ptr<ExpressSetupManagerProtocol> expressManager_;
};
