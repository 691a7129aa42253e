#include "flow/eligibility/HXCleanupEphemerallyLoggedInUser.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/state/SetupStateManager.h"

bool HXCleanupEphemerallyLoggedInUser(SetupStateManager& setupStateManager) {
    auto cirrant = setupStateManager.CirrantManager();
    if (!cirrant) return true;
    if (!cirrant->ephermeralUsername()) return true;
    // No sign-in service can log the account out here: leave it recorded so
    // that a later clean-up with the service in place still finds it.
    HXLOG_AT(__PRETTY_FUNCTION__, "Cannot log out ephemeral user: no cloud sign-in service");
    return false;
}
