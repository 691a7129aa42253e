/*
 * Flips the button-control flag and notifies the listener only on a real change, with the flag
 * already updated when the callback runs.
 */
#include "platform/cloudaccounts/AuthenticationContext.h"

namespace platform::cloudaccounts {

void AuthenticationContext::grantButtonControl() {
    if (buttonControl_) return;
    buttonControl_ = true;
    if (onButtonControlChanged) onButtonControlChanged(true);
}

void AuthenticationContext::revokeButtonControl() {
    if (!buttonControl_) return;
    buttonControl_ = false;
    if (onButtonControlChanged) onButtonControlChanged(false);
}

}  // namespace platform::cloudaccounts
