#include "flow/eligibility/HXCleanupEphemerallyLoggedInUser.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/CorvaneIDSignInControllerProtocol.h"
#include "flow/state/SetupStateManager.h"

namespace {

constexpr const char* kCleanup = "HXCleanupEphemerallyLoggedInUser";

// Without the cloud sign-in controller no account can be removed: the
// log-out fails.
bool logoutUser(const std::string& username) {
    if (auto controller = CorvaneIDSignInControllerProtocol::shared()) return controller->logoutUser(username);
    HXLOG_AT(kCleanup, "Cannot log out a cloud account: no cloud sign-in service");
    return false;
}

}  // namespace

bool HXCleanupEphemerallyLoggedInUser(SetupStateManager& setupStateManager) {
    auto cirrant = setupStateManager.CirrantManager();
    if (!cirrant) return true;
    auto username = cirrant->ephermeralUsername();
    if (!username) return true;
    const bool loggedOut = logoutUser(*username);
    HXLOG_AT(kCleanup, loggedOut ? "logout ephemeral user succeeded" : "logout of ephemeral user failed");
    cirrant->setEphermeralUsername(std::nullopt);
    return loggedOut;
}
