#pragma once
// Owner of the login-window relaunch flag and counter of the per-user run
// (application shell). Operations with a completion return at once and call
// it once the writes are over, whether they succeeded or not.

#include "flow/engine/HXMiniDrummetLaunchReason.h"

#include <cstdint>
#include <functional>
#include <memory>

class HXPerUserState;
class HXUAProtocol;

class LaunchPreferencesHandlerProtocol {
public:
    virtual ~LaunchPreferencesHandlerProtocol() = default;
    virtual void setMiniDrummetLaunchWithUserAgent(const std::shared_ptr<HXUAProtocol>& userAgent,
                                                   HXMiniDrummetLaunchReason launchReason,
                                                   HXPerUserState& perUserState,
                                                   std::function<void()> completion) = 0;
    virtual void clearMiniDrummetLaunchWithUserAgent(const std::shared_ptr<HXUAProtocol>& userAgent,
                                                     std::function<void()> completion) = 0;
    virtual void setMiniDrummetLaunchWithUserAgent(const std::shared_ptr<HXUAProtocol>& userAgent,
                                                   std::function<void()> completion) = 0;
    virtual std::int64_t getMiniDrummetRelaunchCount() const = 0;
    virtual void incrementMiniDrummetRelaunchCounter() = 0;
    virtual void resetMiniDrummetRelaunchCounter() = 0;
};
