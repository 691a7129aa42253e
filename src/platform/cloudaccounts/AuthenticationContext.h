#pragma once
// One attempt of the authentication assistant: what the pane asked of it,
// and whether the assistant holds the window's Continue and Back buttons.
// A pane makes a new context for each attempt; the assistant reads it when
// the attempt starts and when Continue is pressed. Main thread.

#include "platform/cloudaccounts/ServiceContext.h"
#include "platform/ui/Image.h"

#include <functional>
#include <optional>
#include <string>

namespace platform::cloudaccounts {

class AuthenticationContext {
public:
    // The account name shown; empty: the field keeps what was typed.
    std::string username;
    bool isUsernameEditable = true;
    bool offerSecurityUpgrade = false;
    bool userHasEmptyPassword = false;
    bool anticipateEscrowAttempt = false;
    ServiceType serviceType = ServiceType::Cloud;
    bool needsCredentialRecovery = false;
    bool needsNewAccount = false;
    std::optional<ui::Image> displayImage;
    // Continue ends the attempt as "set up later" instead of signing in.
    bool shouldSkipOnContinue = false;

    // Whether the assistant drives the window's Continue and Back; the
    // assistant listens through onButtonControlChanged.
    bool hasButtonControl() const { return buttonControl_; }
    void grantButtonControl();
    void revokeButtonControl();
    std::function<void(bool granted)> onButtonControlChanged;

private:
    bool buttonControl_ = false;
};

}  // namespace platform::cloudaccounts
