/*
 * Decides whether the cloud sign-in flow runs at all, and holds the managers its items use. The
 * gate asks three questions in order, and the first that settles the matter ends it: reachability,
 * a completed proximity sign-in, then the launch reason looked up in a bit mask.
 */
#include "cloudaccount/signin/CirrantBaseFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/state/SetupStateManager.h"

#include <string>

// The setup state must not be null here. Only a weak reference to it is kept, while the managers
// are shared and the types and launch reason are read once.
CirrantBaseFlowItem::CirrantBaseFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager)
    : setupStateManager_(setupStateManager),
      cloudManager_(setupStateManager->CirrantManager()),
      analyticsManager_(setupStateManager->analyticsManager()),
      secondaryDrummetType_(setupStateManager->secondaryDrummetType()),
      useragent_(setupStateManager->hxuseragent()),
      cirrantUtilities_(setupStateManager->cirrantUtilities()),
      minidrummetLaunchReason_(setupStateManager->miniDrummetLaunchReason()) {}

// Without a manager nobody can have given up, so the answer is yes.
bool CirrantBaseFlowItem::optedIntoCirrant() const { return !(cloudManager_ && cloudManager_->abortSetup()); }

bool CirrantBaseFlowItem::shouldRunCirrantFlow() {
    auto state = setupStateManager_.lock();
    if (!HXNeighbourDefaults::internetIsReachable(state ? state->networkingManager().get() : nullptr)) {
        HXLog("Skipping Cirrant sign in because internet is not reachable");
        return false;
    }
    if (cloudManager_ && cloudManager_->completedProximitySignIn()) {
        HXLog("Skipping Cirrant sign in because proximity sign in has already completed");
        return false;
    }
    // The bound is tested before the shift, because shifting a 32-bit mask by 32 or more is
    // undefined. With 0xBA4F, reason 6 finds bit 6 set and runs the flow; reason 4 finds a zero
    // and does not. Reasons 16 to 19 pass the bound but have no bit set.
    const auto reason = static_cast<std::uint64_t>(minidrummetLaunchReason_);
    // Reasons past 19 are not defined: they run no cloud flow.
    if (reason < 20 && ((kCirrantLaunchReasonMask >> reason) & 1u)) {
        HXLog("Showing Cirrant flow for minidrummet launch reason: " + std::to_string(reason));
        return true;
    }
    HXLog("Skipping Cirrant flow for minidrummet launch reason: " + std::to_string(reason));
    return false;
}
