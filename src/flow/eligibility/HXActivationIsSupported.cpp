#include "flow/eligibility/HXActivationIsSupported.h"

#include "flow/eligibility/HXEligibilityCache.h"
#include "platform/devicesecurity/DeviceSecurity.h"

namespace {

HXOnceAnswer<bool> activationSupported;

}  // namespace

bool HXActivationIsSupported() {
    // The first caller asks; concurrent first callers wait for that answer.
    return activationSupported.get([] { return platform::devicesecurity::DeviceSecurity::activationSupported(); });
}
