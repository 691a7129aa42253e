#pragma once
// What the two cloud sign-in items share: the gate that decides from
// reachability, an earlier nearby-device sign-in and the launch reason of the
// per-user run whether the cloud flow runs at all, each outcome with one log
// line. The items ask it from the flow engine's tasks, never the main thread.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXMiniDrummetLaunchReason.h"
#include "flow/engine/HXSecondaryType.h"

#include <cstdint>
#include <memory>

class CirrantManagerProtocol;
class HXAnalyticsManagerProtocol;
class HXCirrantUtilitiesProtocol;
class HXUAProtocol;
class SetupStateManager;

class CirrantBaseFlowItem : public HXFlowItem {
public:
    // The launch reasons (bits 0 to 19) for which the cloud flow runs.
    static constexpr std::uint32_t kCirrantLaunchReasonMask = 0xBA4F;

    explicit CirrantBaseFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager);

    // The person did not give up the cloud sign-in.
    bool optedIntoCirrant() const;
    // Back is allowed only after the person gave up the cloud sign-in.
    bool allowsNavigatingBack() const override { return !optedIntoCirrant(); }
    // The shared gate.
    virtual bool shouldRunCirrantFlow();

protected:
    std::weak_ptr<SetupStateManager> setupStateManager_;
    std::shared_ptr<CirrantManagerProtocol> cloudManager_;
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager_;
    HXSecondaryType secondaryDrummetType_;
    std::shared_ptr<HXUAProtocol> useragent_;
    std::shared_ptr<HXCirrantUtilitiesProtocol> cirrantUtilities_;
    HXMiniDrummetLaunchReason minidrummetLaunchReason_;
};
