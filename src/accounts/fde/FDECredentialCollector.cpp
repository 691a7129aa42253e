/*
 * Gathers the login password and user name for turning encryption on, and stores both in the
 * cloud-account state before reporting success. collectFDECredentials picks the source by primary
 * type: the account manager answers within the call, while the per-user run chains the prompt, the
 * agent and a global queue, moving the password and the callback from step to step.
 * collectFDECredentialsForPane wraps this for a pane and turns the answer into a navigation
 * result.
 */
#include "accounts/fde/FDECredentialCollector.h"

#include "accounts/LocalUserAccountManager.h"
#include "accounts/fde/DiskEncryptionStrings.h"
#include "accounts/prompt/HXPromptForLocalSecret.h"
#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickErrorAlertDictionary.h"
#include "app/panes/PelwickViewController.h"
#include "app/window/PelwickWindowController.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

constexpr const char* kName = "collectFDECredentials";

void storeFromAccountManager(SetupStateManager& setupState, CirrantManagerProtocol& cirrant,
                             const std::function<void(bool)>& done) {
    // The cast gives null for an account manager of another type, which then ends like a missing
    // password.
    auto accounts = std::dynamic_pointer_cast<LocalUserAccountManager>(setupState.localUserAccountManager());
    const auto password = accounts ? accounts->password() : std::nullopt;
    if (!accounts || !password) {
        HXLOG_AT(kName, "No account password to turn encryption on with");
        return done(false);
    }
    cirrant.setFDEUserPassword(password);
    cirrant.setFDEUserName(accounts->userName());
    done(true);
}

}  // namespace

void collectFDECredentials(std::shared_ptr<SetupStateManager> setupState,
                           std::shared_ptr<CirrantManagerProtocol> cirrantManager,
                           std::weak_ptr<platform::ui::Window> window, std::function<void(bool stored)> done) {
    if (!setupState || !cirrantManager) return done(false);
    if (setupState->primaryDrummetType() != HXPrimaryType::MiniDrummet)
        return storeFromAccountManager(*setupState, *cirrantManager, done);
    HXPromptForLocalSecret::getLocalSecretWithWindow(
        std::move(window), DiskEncryptionStrings::localized("KIVORA_NEEDS_PASSWORD"), setupState,
        [setupState, cirrantManager, done = std::move(done)](std::optional<platform::Secret> password) mutable {
            // The agent is looked up after the prompt has answered, and not at all without a
            // password.
            auto useragent = password ? setupState->hxuseragent() : nullptr;
            if (!password || !useragent) return done(false);
            useragent->getUserName([cirrantManager, password = std::move(*password),
                                    done = std::move(done)](std::optional<std::string> name) mutable {
                platform::DispatchQueue::global(platform::QoS::UserInitiated)
                    ->async([cirrantManager, password = std::move(password), name = std::move(name),
                             done = std::move(done)]() mutable {
                        // The name is checked before the first setter runs, so a missing name does
                        // not leave a password stored by itself.
                        if (!name) {
                            HXLOG_AT(kName, "No user name to turn encryption on with");
                            return done(false);
                        }
                        cirrantManager->setFDEUserPassword(std::move(password));
                        cirrantManager->setFDEUserName(std::move(name));
                        done(true);
                    });
            });
        });
}

void collectFDECredentialsForPane(PelwickViewController& pane, std::weak_ptr<bool> alive,
                                  std::shared_ptr<CirrantManagerProtocol> cirrantManager,
                                  ViewNavigating::NavigationHandler handler) {
    auto window = pane.windowController();
    // Held weakly, and empty when the pane has no window controller. The prompt then has no window
    // to show a sheet on and answers without a password, unless one is already known.
    std::weak_ptr<platform::ui::Window> shown = window ? window->sharedWindow() : nullptr;
    collectFDECredentials(pane.setupStateManager(), std::move(cirrantManager), shown,
                          [&pane, alive = std::move(alive), handler = std::move(handler)](bool stored) {
                              // The pane is captured by reference, so the token has to be checked
                              // before the pane is touched. An expired token drops the navigation,
                              // but credentials already stored stay in the cloud-account state.
                              if (alive.expired()) return;
                              handler(pane, stored);
                          });
}

void showMissingRecoveryKeyAlert(PelwickViewController& pane) {
    PelwickErrorAlertDictionary alert;
    alert.title = DiskEncryptionStrings::localized("FDE_RECOVERY_KEY_MISSING_TITLE");
    alert.body = DiskEncryptionStrings::localized("FDE_RECOVERY_KEY_MISSING_BODY");
    // Without a window controller the alert is dropped and nothing is shown.
    if (auto window = pane.windowController()) window->showErrorWithDictionary(std::move(alert), false);
}
