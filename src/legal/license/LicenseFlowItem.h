#pragma once
// The licence step: shown while the terms-required marker exists (and the
// terms were not already accepted in the cloud sign-in). On Agree it saves
// the hardware warranty the person saw, then removes the warranty and terms
// markers; on Disagree or Back it puts the terms marker back.
//
// The flow controller asks needsToRun and flowItemCompleted from its tasks;
// the item waits for the pane's documents there, never on the main thread.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "flow/engine/HXSecondaryType.h"

#include <memory>
#include <mutex>

class CirrantManagerProtocol;
class HXSAConnectionProtocol;
class LicenseViewerController;
class SetupStateManager;

class LicenseFlowItem : public HXFlowItem {
public:
    static HXFlowItemDescriptor descriptor();
    static void flowItemSkipped(FlowItemSkipReason reason, SetupStateManager& setupStateManager);

    explicit LicenseFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::shared_ptr<LicenseViewerController> licenseViewController();
    void completeAgreement();

    std::shared_ptr<CirrantManagerProtocol> cloudManager_;
    std::weak_ptr<SetupStateManager> setupStateManager_;
    std::shared_ptr<HXSAConnectionProtocol> systemAdministrationConnection_;
    HXSecondaryType secondaryDrummetType_;
    std::mutex mutex_;
    std::shared_ptr<LicenseViewerController> licenseViewController_;
};
