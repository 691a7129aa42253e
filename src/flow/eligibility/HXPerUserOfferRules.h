#pragma once
// The rules of the per-user offers: whether the target user is offered the
// analytics consent pane, the voice assistant, fingerprint enrollment,
// payment-card enrollment, the automatic-update opt-in, the usage-limits pane
// and the cloud analytics consent pane. Each answers YES (offer the pane) or
// NO, logs its decision, and blocks its caller while it waits for the per-user
// agent; without an agent every question to it answers NO at once. The
// cached ones decide once per process (HXEligibilityCache.h). Any thread.
//
// The short forms take what the long forms are given from the state object:
// its services manager, its skip-key manager and the current per-user record.

#include <cstdint>
#include <memory>

class HXPerUserState;
class HXUAProtocol;
class MDMSkipKeyManagerProtocol;
class ServicesManagerProtocol;
class SetupStateManager;
class SoftwareUpdateManagerProtocol;

// The check version of the diagnostics offer.
inline constexpr const char* kHXDiagnosticsCheckVersion = "10.15.0";

bool HXTargetUserGetsDiagnosticsUpsellExtended(const std::shared_ptr<HXUAProtocol>& userAgent,
                                               const std::shared_ptr<ServicesManagerProtocol>& servicesManager,
                                               HXPerUserState& perUserState,
                                               const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager);
// NO for a non-adult cloud account, else the extended rule.
bool HXTargetUserGetsDiagnosticsUpsell(SetupStateManager& setupStateManager,
                                       const std::shared_ptr<HXUAProtocol>& userAgent);
// The diagnostics version test alone, on the current record.
bool HXDiagnosticsUpsellVersionIsStale();

// The agent's answer is asked once per process, with the first caller's
// arguments. `setupStateManager` may be null.
bool HXTargetUserGetsMurrinUpsell(SetupStateManager* setupStateManager, const std::shared_ptr<HXUAProtocol>& userAgent,
                                  bool perUserRun, const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager);

// Waits at most 25 seconds for a pairing the login window shows.
bool HXTargetUserGetsGlimberUpsell(const std::shared_ptr<HXUAProtocol>& userAgent, std::uint32_t targetUID,
                                   const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager);

bool HXTargetUserShouldBeOfferedCorvanePay(const std::shared_ptr<HXUAProtocol>& userAgent);
// `setupStateManager` may be null: then only the debug value makes it YES.
bool HXTargetUserGetsCorvanePayEnrollment(SetupStateManager* setupStateManager,
                                          const std::shared_ptr<HXUAProtocol>& userAgent,
                                          const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager);

// `softwareUpdateManager` may be null.
bool HXTargetUserAutoUpdateEnrollmentUpsell(const std::shared_ptr<HXUAProtocol>& userAgent,
                                            const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager,
                                            const std::shared_ptr<SoftwareUpdateManagerProtocol>& softwareUpdateManager,
                                            HXPerUserState& perUserState);

// The whole answer is kept for the process (not when there is no agent).
bool HXTargetUserGetsTempraUpsellExtended(SetupStateManager& setupStateManager,
                                          const std::shared_ptr<HXUAProtocol>& userAgent,
                                          HXPerUserState& perUserState,
                                          const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager);
bool HXTargetUserGetsTempraUpsell(SetupStateManager& setupStateManager, const std::shared_ptr<HXUAProtocol>& userAgent);
// Asks the state object's agent (not `userAgent`), at most 5 seconds per
// question; the answer is kept for the process.
bool HXTargetUserRequiresTempra(SetupStateManager& setupStateManager, const std::shared_ptr<HXUAProtocol>& userAgent);

// The agent's two answers are asked once per process.
bool HXTargetUserGetsCirrantDiagnosticsUpsellExtended(SetupStateManager& setupStateManager,
                                                      const std::shared_ptr<HXUAProtocol>& userAgent,
                                                      HXPerUserState& perUserState,
                                                      const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager);
bool HXTargetUserGetsCirrantDiagnosticsUpsell(SetupStateManager& setupStateManager,
                                              const std::shared_ptr<HXUAProtocol>& userAgent);
// NO when not signed in; else the agent's answer, asked once per process.
bool HXTargetUserCirrantAnalyticsEnabled(SetupStateManager& setupStateManager,
                                         const std::shared_ptr<HXUAProtocol>& userAgent);
