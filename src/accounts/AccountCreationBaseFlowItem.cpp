/*
 * Decides whether an account may be created, from the cloud configuration, the accounts on disk
 * and what this run has already made. baseNeedsToRun asks in that order and stops at the first
 * reason to skip. An existing administrator is a reason only when
 * allowsAccountCreationWithExistingAdmin finds no exception. Both reach the configuration through
 * the setup state, which may be absent.
 */
#include "accounts/AccountCreationBaseFlowItem.h"

#include "accounts/LocalUserAccountManager.h"
#include "app/panes/HXLogManager.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/state/HXMarkerFiles.h"
#include "flow/state/SetupStateManager.h"
#include "platform/build/BuildInfo.h"
#include "platform/prefs/Preferences.h"

#include <algorithm>

namespace {

// Device management made its own administrator and setup makes no account.
constexpr int kNoAccountCreationType = 2;

}  // namespace

AccountCreationBaseFlowItem::AccountCreationBaseFlowItem(std::shared_ptr<SetupStateManager> setupStateManager,
                                                         std::shared_ptr<LocalUserAccountManager> localUserAccountManager)
    : setupStateManager_(std::move(setupStateManager)), localUserAccountManager_(std::move(localUserAccountManager)) {}

std::shared_ptr<LocalUserAccountManager> AccountCreationBaseFlowItem::localUserAccountManagerOf(
    const SetupStateManager& state) {
    // The state hands out a more general type; the cast gives null both when it holds nothing and
    // when it holds another implementation, so callers must check the result.
    auto manager = std::dynamic_pointer_cast<LocalUserAccountManager>(state.localUserAccountManager());
    if (!manager) HXLogFault("No Local User Account Manager, failing.");
    return manager;
}

std::shared_ptr<CloudConfigurationManagerProtocol> AccountCreationBaseFlowItem::cloudConfiguration() const {
    return setupStateManager_ ? setupStateManager_->cloudConfigurationManager() : nullptr;
}

bool AccountCreationBaseFlowItem::installUserExists() { return HXSetupAdminAccountExists(); }

bool AccountCreationBaseFlowItem::hasVrexUser() {
    // Once computed, the answer stays for the life of this item, even if the account or its setup
    // record changes later. The record is looked for only when the account exists.
    if (!hasVrexUser_) hasVrexUser_ = installUserExists() && HXSetupAdminPlistExists();
    return *hasVrexUser_;
}

// The first two exceptions hold on any system; the launch argument and the preference count only
// where internal content is installed.
bool AccountCreationBaseFlowItem::allowsAccountCreationWithExistingAdmin() {
    if (auto configuration = cloudConfiguration(); configuration && configuration->vornelAdminAccountCreated()) {
        HXLog("Allowing user creation due to vornel admin");
        return true;
    }
    if (hasVrexUser()) {
        HXLog("Allowing user creation due to Vrex user");
        return true;
    }
    if (!platform::BuildInfo::hasInternalContent("corvane.Arvenel")) return false;
    const auto arguments = platform::Preferences::launchArguments();
    if (std::find(arguments.begin(), arguments.end(), "-HXTestUserAccountCreation") != arguments.end()) {
        HXLog("Allowing user creation due to launch argument");
        return true;
    }
    const platform::Preferences loginWindow("corvane.loginwindow", platform::PrefUser::Any, platform::PrefHost::Current);
    // An unset preference counts as false.
    if (loginWindow.boolValue("AllowPelwickWithExistingAccounts").value_or(false)) {
        HXLog("Allowing user creation because pref is set");
        return true;
    }
    return false;
}

bool AccountCreationBaseFlowItem::baseNeedsToRun() {
    if (HXNeighbourDefaults::userCreationType(cloudConfiguration().get()) == kNoAccountCreationType) {
        HXLog("Skipping account creation because cloud config says not needed");
        return false;
    }
    // The exceptions are looked up only when an administrator exists, so a machine without one
    // goes straight on to the last question.
    if (localUserAccountManager_->adminAccountExists() && !allowsAccountCreationWithExistingAdmin()) {
        HXLogFault("Somehow trying to create an admin account with one already on disk.");
        return false;
    }
    if (!localUserAccountManager_->shouldCreateUser()) return true;
    HXLog("Not showing user creation as user has already been created");
    return false;
}
