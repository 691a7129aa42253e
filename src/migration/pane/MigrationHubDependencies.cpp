/*
 * Assembles the set of collaborators the migration hub works with and answers whether an
 * administrator account exists. Some are shared instances, some are made anew on each call to
 * make, and others are functions that do their work only when the hub calls them. Managers come
 * from the setup state when there is one.
 */
#include "migration/pane/MigrationHubDependencies.h"

#include "app/panes/HXLogManager.h"
#include "flow/state/SetupStateManager.h"
#include "migration/hub/DiskUnlockPrompt.h"
#include "migration/hub/MigrationFrameworkKeyBag.h"
#include "migration/hub/MigrationFrameworkProgressClient.h"
#include "migration/source/MigrationFrameworkScanner.h"
#include "platform/directory/UserDatabase.h"
#include "platform/migration/MigrationServiceClient.h"
#include "platform/migration/MigrationUtilityClient.h"
#include "platform/power/PowerFacts.h"
#include "platform/wifi/WiFiServiceClient.h"

WelcomeControllerDependencies MigrationHubDependencies::make(std::shared_ptr<const MigrationPaneRegistry> panes,
                                                             const std::shared_ptr<SetupStateManager>& state) {
    WelcomeControllerDependencies deps;
    deps.panes = std::move(panes);
    // The state can be null, since the flow item passes on a weak pointer that may have expired.
    // The three managers then keep their defaults and everything below is still filled in.
    if (state) {
        deps.migrationState = state->migrationStateManager();
        deps.softwareUpdate = state->softwareUpdateManager();
        deps.analytics = state->analyticsManager();
    }
    deps.services.progress =
        std::make_shared<MigrationFrameworkProgressClient>(platform::migration::MigrationServiceClient::shared());
    // The same scanner the source pane lists from, so the hub hears of a lost source disk.
    deps.services.scanner = MigrationFrameworkScanner::shared();
    deps.services.keyBag = std::make_shared<MigrationFrameworkKeyBag>();
    // A function, not a value, so the power facts are read afresh at each call.
    deps.services.powerFacts = [] { return platform::power::PowerFacts::fromMachine(); };
    deps.hasAdminUsers = &MigrationHubDependencies::adminAccountExists;
    deps.services.volumeUnlockPrompt = DiskUnlockPrompt::standard();
    deps.services.prepareForRestart = [](std::function<void(bool)> done) {
        // A new utility client for the one call, kept until it answered.
        auto client = std::make_shared<platform::migration::MigrationUtilityClient>();
        client->prepareForRestart([client, done = std::move(done)](bool prepared) { done(prepared); });
    };
    deps.services.stopHostAccessPoint = [] {
        platform::wifi::WiFiServiceClient wifi;
        auto names = wifi.interfaceNames();
        // Guards the back() below, which is undefined on an empty list. Only the last interface
        // listed is stopped, and a failure is logged without being passed on to the hub.
        if (names.empty()) return;
        if (auto error = wifi.stopHostAPMode(names.back()))
            HXLOGF_AT("-[WelcomeController reportMigrationCrashed:]", "Could not stop the host access point: {}",
                      HXSafeErrorString(&*error));
    };
    return deps;
}

// A user list that cannot be read gives false, the same answer as a list without administrators.
// Both conditions must hold for one user: uid 501 with administrator rights counts, while root
// (uid 0) does not, whatever its rights.
bool MigrationHubDependencies::adminAccountExists() {
    auto users = platform::directory::UserDatabase::users();
    if (!users) return false;
    for (const auto& user : *users)
        if (user.uid >= 501 && user.administrator) return true;
    return false;
}
