#pragma once
// The eligibility rules and per-user stamps the prelogin tasks call, as one
// table of callables. The rules live with the eligibility code; the composition
// root puts the real functions in (FlowRegistration), and a test puts in what
// it wants to see. Each member left as it is answers the rule's answer without
// a per-user agent (NO) or, for a stamp, records nothing.
//
// Any thread may call a member; the rules guard their own caches.

#include <functional>
#include <memory>

class HXPerUserState;
class HXUAProtocol;
class MDMSkipKeyManagerProtocol;
class SetupStateManager;

struct PreloginRules {
    using Agent = std::shared_ptr<HXUAProtocol>;

    std::function<bool(SetupStateManager&, MDMSkipKeyManagerProtocol*)>
        HXTargetUserGetsCirrantStorageServicesUpsellBasedOnComputedSizes = [](SetupStateManager&,
                                                                              MDMSkipKeyManagerProtocol*) {
            return false;
        };
    std::function<bool(SetupStateManager&, const Agent&)> HXTargetUserRequiresTempra =
        [](SetupStateManager&, const Agent&) { return false; };
    // The flag is YES in the per-user run.
    std::function<bool(SetupStateManager&, const Agent&, bool, MDMSkipKeyManagerProtocol*)>
        HXTargetUserGetsMurrinUpsell = [](SetupStateManager&, const Agent&, bool, MDMSkipKeyManagerProtocol*) {
            return false;
        };
    std::function<bool(SetupStateManager&, const Agent&)> HXTargetUserGetsCirrantDiagnosticsUpsell =
        [](SetupStateManager&, const Agent&) { return false; };
    std::function<bool(SetupStateManager&, const Agent&)> HXTargetUserGetsFDEUpsell =
        [](SetupStateManager&, const Agent&) { return false; };
    std::function<bool(SetupStateManager&, const Agent&)> HXTargetUserGetsCirrantDriveUpsell =
        [](SetupStateManager&, const Agent&) { return false; };
    // Waits for the agent's answer.
    std::function<bool(const Agent&)> HXTargetUserShouldBeOfferedCorvanePay = [](const Agent&) { return false; };
    std::function<bool(SetupStateManager&, const Agent&)> HXTargetUserGetsTempraUpsell =
        [](SetupStateManager&, const Agent&) { return false; };
    // Whether the boot volume is internal (once per process).
    std::function<bool(SetupStateManager&, const Agent&, HXPerUserState&)> HXFDEDiskCheck =
        [](SetupStateManager&, const Agent&, HXPerUserState&) { return false; };
    // Stamps of the per-user record.
    std::function<void()> HXStampSawCirrantSetup = [] {};
    std::function<void()> HXStampPreLoginTasksPerformed = [] {};
};
