/*
 * Takes the ephemeral name from the cloud-account state, hands it to the sign-in controller for
 * log-out and then clears it.
 */
#include "flow/eligibility/HXCleanupEphemerallyLoggedInUser.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/state/SetupStateManager.h"

bool HXCleanupEphemerallyLoggedInUser(SetupStateManager& setupStateManager) {
    auto cirrant = setupStateManager.CirrantManager();
    if (!cirrant) return true;
    auto username = cirrant->ephermeralUsername();
    if (!username) return true;
    const bool loggedOut =
        HXNeighbourDefaults::logoutUser(setupStateManager.corvaneIDSignInController().get(), *username);
    HXLOG_AT("HXCleanupEphemerallyLoggedInUser",
             loggedOut ? "logout ephemeral user succeeded" : "logout of ephemeral user failed");
    // Cleared after a failed log-out too, so a second call finds no name and answers true without
    // another attempt.
    cirrant->setEphermeralUsername(std::nullopt);
    return loggedOut;
}
