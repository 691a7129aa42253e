// Fingerprint enrollment: the hardware, the account and the pairing the login
// window may be showing decide before the agent is asked.

#include "flow/eligibility/HXPerUserOfferRules.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXAgentQuestion.h"
#include "flow/eligibility/HXEligibilityCache.h"
#include "flow/eligibility/HXRuleSupport.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "platform/biometrics/BiometricDeviceManager.h"
#include "platform/directory/UserDatabase.h"
#include "platform/pairing/SecurePairingObserver.h"

namespace {

constexpr const char* kFunction = "HXTargetUserGetsGlimberUpsell";
constexpr std::chrono::seconds kPairingWait{25};
constexpr std::int64_t kPairingSpinState = 1;
constexpr std::int64_t kPairingCompleteState = 2;

// Filled the first time a call gets past the hardware, slot and enrollment tests. From then on the
// stored flag decides, so a pane marked as seen later in this process does not change the answer.
HXOnceAnswer<bool> glimberSeen;

// While the login window shows a pairing spinner, wait (at most 25 seconds)
// for the pairing to complete; running out is not an error.
void waitForSecurePairing() {
    auto observer = platform::pairing::SecurePairingObserver::forSetupApplication();
    // Without an observer, or in any display state but 1, the rule goes on at once and no wait is
    // set up.
    if (!observer || observer->displayState() != kPairingSpinState) return;
    auto paired = platform::BoundedWait::make(kPairingWait);
    HXLOG_AT(kFunction, "Login window requested spin for Secure Pairing ");
    // The callback captures its handle on the wait by value, so a notification that arrives after
    // the 25 seconds have run out does not touch a local variable of a function that has returned.
    observer->registerForStateChanges([paired](std::int64_t state) {
        HXLOGF_AT(kFunction, "RegisterForSecurePairingStateObserver notified state change with UIDisplayState {}", state);
        // Other states are logged but do not end the wait, so a repeated 1 keeps the caller
        // blocked until 2 arrives or the time is up.
        if (state != kPairingCompleteState) return;
        HXLOG_AT(kFunction, "Pairing complete, signal to continue");
        paired->signal();
    });
    paired->wait();
}

}  // namespace

// The debug flag comes first and so overrides even a management skip. The hardware and
// local-account tests stand before the pairing wait, which spares a machine or user that cannot
// enroll up to 25 seconds of blocking.
bool HXTargetUserGetsGlimberUpsell(const std::shared_ptr<HXUAProtocol>& userAgent, std::uint32_t targetUID,
                                   const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager) {
    using platform::biometrics::BiometricDeviceManager;
    if (HXDebugFlag("ForceGlimberUpsell")) {
        HXLOG_AT(kFunction, "Debug option set, showing Glimber upsell");
        return true;
    }
    if (HXManagementSkips(skipKeyManager, PelwickSkipKey::Biometric)) {
        HXLOG_AT(kFunction, "Skipping Glimber upsell as specified by MDM");
        return false;
    }
    const auto biometrics = BiometricDeviceManager::load();
    if (!biometrics.isFingerprintHardwareAvailable()) {
        HXLOG_AT(kFunction, "Skipping Glimber upsell, biometric API not available");
        return false;
    }
    if (!platform::directory::UserDatabase::userWithUID(targetUID)) {
        HXLOG_AT(kFunction, "Skipping Glimber upsell, remote accounts not supported");
        return false;
    }
    waitForSecurePairing();
    // Looked up after the wait, so that an accessory paired in the meantime can be counted. A
    // device with no connected accessory is refused just like a missing device.
    auto device = biometrics.deviceForDescriptorType(BiometricDeviceManager::kFingerprintDescriptorType);
    if (!device || device->connectedAccessories.empty()) {
        HXLOG_AT(kFunction, "Skipping Glimber upsell, hardware doesn't support it");
        return false;
    }
    if (!biometrics.hasFreeFingerprintSlot()) {
        HXLOG_AT(kFunction, "Skipping Glimber upsell, no free slots");
        return false;
    }
    if (biometrics.hasEnrolledFingerprint(targetUID)) {
        HXLOG_AT(kFunction, "Skipping Glimber upsell, user already has finger enrolled");
        return false;
    }
    if (glimberSeen.get([] { return HXPerUserState::currentPerUserState().didSeeGlimberSetup(); })) {
        HXLOG_AT(kFunction, "Skipping Glimber upsell, user has already been shown Glimber");
        return false;
    }
    // No answer from the agent counts as NO.
    return HXAskAgentFlag(userAgent, &HXUAProtocol::userEligibleForGlimber).value_or(false);
}
