#include "flow/eligibility/HXActivationIsSupported.h"

#include "platform/devicesecurity/DeviceSecurity.h"

bool HXActivationIsSupported() {
    // The first caller asks; concurrent first callers wait for that answer.
    static const bool supported = platform::devicesecurity::DeviceSecurity::activationSupported();
    return supported;
}
