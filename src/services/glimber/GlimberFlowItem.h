#pragma once
// The fingerprint step of the per-user run. It runs unless managed
// restrictions forbid changing fingerprints, a fingerprint was enrolled on
// this pane already, or the fingerprint rule declines; once the enrollment
// succeeded the pane leaves the back history and Back cannot return to it.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>
#include <mutex>

class GlimberEnrollmentViewController;
class SetupStateManager;

class GlimberFlowItem : public HXFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    explicit GlimberFlowItem(std::shared_ptr<SetupStateManager> setupStateManager);

    std::shared_ptr<PelwickViewController> viewController() override;
    bool allowsNavigatingBack() const override;
    bool excludedFromBackHistory() const override;
    void needsToRun(NeedsToRunReply reply) override;

private:
    std::shared_ptr<GlimberEnrollmentViewController> pane() const;
    bool enrollSucceeded() const;

    std::shared_ptr<SetupStateManager> setupStateManager_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<GlimberEnrollmentViewController> glimberViewController_;
};
