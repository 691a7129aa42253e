#pragma once
// The update-complete pane's item in the per-user run: an existing user who
// was not offered automatic updates in this run is told that the update is
// installed. It keeps no state.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>
#include <mutex>

class HXPerUserState;
class SoftwareUpdateCompleteViewController;
class SoftwareUpdateManager;

class UpdateCompleteFlowItem : public HXFlowItem {
public:
    UpdateCompleteFlowItem(HXPerUserState& perUserState, std::shared_ptr<SoftwareUpdateManager> softwareUpdateManager);
    static HXFlowItemDescriptor descriptor();

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;

private:
    HXPerUserState& perUserState_;
    std::shared_ptr<SoftwareUpdateManager> softwareUpdateManager_;
    std::once_flag paneOnce_;
    std::shared_ptr<SoftwareUpdateCompleteViewController> pane_;
};
