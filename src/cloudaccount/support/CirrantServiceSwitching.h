#pragma once
// Switching the signed-in account's cloud services on and off, and the state
// of the desktop-and-documents service. Every failure is a log line; nothing
// is reported to the caller. A service of the delayed list is switched a
// little after the call (3 seconds, or the internal-build user default
// "HXDebugPostLoginDelay"), on a global queue, so the account has settled
// after its sign-in; the switch is not cancelled when setup ends first.

#include "platform/cloudaccounts/AccountServices.h"
#include "platform/dispatch/Clock.h"

#include <memory>
#include <string>
#include <vector>

// The wait before a delayed service is switched.
platform::Duration CirrantDelayedSwitchDelay();

void HXCirrantSetServiceEnabled(const std::shared_ptr<platform::cloudaccounts::AccountServices>& account,
                                const std::string& identifier, bool enable);
// Switches each on, in order; YES.
bool EnableCirrantServices(const std::shared_ptr<platform::cloudaccounts::AccountServices>& account,
                           const std::vector<std::string>& identifiers);
bool CirrantDesktopDocumentsEnabled(const platform::cloudaccounts::AccountServices& account,
                                    const std::string& identifier);
bool CirrantDesktopDocumentsAvailable(const platform::cloudaccounts::AccountServices& account,
                                      const std::string& identifier);
