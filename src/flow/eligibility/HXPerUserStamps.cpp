/*
 * Writes what the user has seen into the current per-user record, fetching record and version anew
 * on each call. The setters change the shared record in place, so rules that read it afterwards in
 * the same process see the new values.
 */
#include "flow/eligibility/HXPerUserStamps.h"

#include "app/panes/HXLogManager.h"
#include "flow/state/HXPerUserState.h"
#include "platform/build/BuildInfo.h"

namespace {

// Returns a reference, not a copy; a copy would lose the stamps.
HXPerUserState& record() { return HXPerUserState::currentPerUserState(); }
std::string productVersion() { return HXPerUserState::currentSystemProductVersion(); }

}  // namespace

void HXStampLastSeenDiagnostics() { record().setLastSeenDiagnosticsProductVersion(productVersion()); }

void HXStampLastSeenMurrin() { record().setLastSeenMurrinProductVersion(productVersion()); }

// Product and build version come from one reading, so the pair belongs together. If the system
// version cannot be read, both fields are overwritten with empty strings.
void HXStampPreLoginTasksPerformed() {
    const auto version = platform::BuildInfo::systemVersion();
    record().setLastPreLoginTasksPerformedVersion(version ? version->productVersion : std::string());
    record().setLastPreLoginTasksPerformedBuild(version ? version->productBuildVersion : std::string());
}

// The two seen flags and the version are set together, so a reader of any one of them finds the
// others in step.
void HXStampSawCirrantSetup() {
    record().setDidSeeCloudSetup(true);
    record().setDidSeeCirrantLoginForStorageServices(true);
    record().setLastSeenCloudProductVersion(productVersion());
}

void HXStampSawSyncSetup() {
    record().setDidSeeSyncSetup(true);
    record().setDidSeeSyncSetup2(true);
    record().setLastSeenSyncProductVersion(productVersion());
}

void HXSetSawCirrantStorageServicesUpsellNoSynchronize() {
    // Read once, so the logged version and the stored one are the same.
    const std::string version = productVersion();
    HXLOGF_AT("HXSetSawCirrantStorageServicesUpsellNoSynchronize",
              "Noting the Cirrant Storage Services upsell version ({})", version);
    record().setLastSeenStorageServicesProductVersion(version);
}

void HXSetMiniLauncherLaunchedForCirrantStorageServicesUpsellNoSynchronize() {
    const std::string version = productVersion();
    HXLOGF_AT("HXSetMiniLauncherLaunchedForCirrantStorageServicesUpsellNoSynchronize",
              "Noting minilauncher launched minidrummet for Cirrant Storage Services upsell version ({})", version);
    record().setLastLaunchedMiniDrummetForStorageServicesVersion(version);
}
