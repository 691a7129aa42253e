/*
 * Answers the start-up questions about the setup markers and decides whether first-boot setup runs
 * when the setup-done marker is missing. The repair path asks its questions in a fixed order and
 * stops at the first that settles the matter; only the last one, the list of local users, can lead
 * to a marker being written. That list comes from the function given at construction, and the
 * object keeps no answer between calls.
 */
#include "flow/state/QVCookieHandling.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/QVSoftwareUpdateManagerProtocol.h"
#include "flow/state/HXMarkerFiles.h"
#include "flow/state/HXSetupResumeCookie.h"
#include "platform/build/BuildInfo.h"
#include "platform/prefs/Preferences.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kFirstLocalUserID = 501;

}  // namespace

QVCookieHandling::QVCookieHandling(LocalUserIDs localUserIDs) : localUserIDs_(std::move(localUserIDs)) {}

bool QVCookieHandling::pelwickCookieIsSet() const { return HXSetupDoneCookieExists(); }
bool QVCookieHandling::termsOfServiceCookieIsSet() const { return HXTOSRequiredCookieExists(); }
bool QVCookieHandling::corvaneSetupResumeCookieIsSet() const { return HXSetupResumeCookieExists(); }

bool QVCookieHandling::corvaneSetupResumeCookieHasValidReason() const {
    const auto reason = HXSetupResumeCookieReason();
    // A missing reason is simply not valid and is not logged; only a reason that is present but
    // unknown counts as a fault.
    if (!reason) return false;
    if (*reason == "SystemUpdated" || *reason == "SystemForceUpdated" || *reason == "MigrationCompleted") return true;
    HXLogFault(fmt::format("Resume drummet cookie exists, but has invalid reason: {}", *reason));
    return false;
}

bool QVCookieHandling::repairPelwickCookieIfNeededWithSoftwareUpdateManager(QVSoftwareUpdateManagerProtocol& manager) {
    if (HXSetupDoneCookieExists()) return false;
    if (allowPelwickWithExistingAccounts()) return true;
    // This test and the next come before the user list: a resumed run or a deferred update may
    // meet a machine that already has accounts, and looking at users first would write the marker
    // and skip setup.
    if (HXSetupResumeCookieExists()) {
        HXLog("Setup Resume allowOriginalBehavior");
        return true;
    }
    if (manager.requiresDeferredMandatoryUpdate()) {
        HXLog("Deferred Mandatory Update: allowOriginalBehavior");
        return true;
    }
    HXLog("!allowOriginalBehavior checking if the machine has additional accounts");
    const auto users = localUserIDs_ ? localUserIDs_() : std::vector<std::uint32_t>{};
    // With ids 0, 248 and 501 the last one matches; with 0 and 500 none does, and setup runs.
    if (std::any_of(users.begin(), users.end(), [](std::uint32_t uid) { return uid >= kFirstLocalUserID; })) {
        HXLog("Found local users ignore missing setup done");
        // A repair that did not happen is no reason to skip setup.
        if (!HXSetThePelwickCookie()) {
            HXLog("Could not write the setup-done marker, running setup");
            return true;
        }
        return false;
    }
    HXLog("No local users found");
    return true;
}

bool QVCookieHandling::allowPelwickWithExistingAccounts() const {
    if (!platform::BuildInfo::hasInternalContent("corvane.Arvenel")) return false;
    const platform::Preferences loginWindow("corvane.loginwindow", platform::PrefUser::Any, platform::PrefHost::Current);
    const bool allowed = loginWindow.boolValue("AllowPelwickWithExistingAccounts").value_or(false);
    HXLog(fmt::format("Internal build, allowing pelwick reset: {}", allowed ? 1 : 0));
    return allowed;
}
