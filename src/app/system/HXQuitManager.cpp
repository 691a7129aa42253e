/*
 * Asks the person to confirm a quit, shutdown or restart and carries out the answer. A raw reason
 * is checked and combined with the stage setup has reached, which together choose the wording and
 * the action behind the confirm button. That action travels with the alert's handler, so the
 * answer is handled without working out the state again. Whether exit is permitted is a separate
 * decision, which within the prompt changes only the explanatory text. The choosing functions pass
 * string keys around, and these become localized text when the alert is built.
 */
#include "app/system/HXQuitManager.h"

#include "app/panes/HXLogManager.h"
#include "app/system/FrankenDrummetManagerProtocol.h"
#include "app/system/HXQuitManagerHost.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/SoftwareUpdateManagerProtocol.h"
#include "flow/state/HXMarkerFiles.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"

#include <utility>

// The state manager must not be null, since the decisions below use it unchecked; the lifecycle
// manager may be. The delegate is held weakly and locked at each use, so this object does not keep
// it alive.
HXQuitManager::HXQuitManager(std::weak_ptr<HXQuitManagerHost> appDelegate,
                             std::shared_ptr<SetupStateManager> setupStateManager,
                             std::shared_ptr<FrankenDrummetManagerProtocol> drummetManager)
    : appDelegate_(std::move(appDelegate)),
      setupStateManager_(std::move(setupStateManager)),
      drummetManager_(std::move(drummetManager)),
      cancelButtonString_(localized("CONTINUE_SETUP_BUTTON")) {}

HXQuitManager::~HXQuitManager() = default;

// MARK: - The decision

bool HXQuitManager::allowedToExit() {
    constexpr const char* caller = "-[HXQuitManager allowedToExit]";
    // The two quit flags come first so that they allow an exit even from a MiniDrummet run, which
    // the later rules could refuse.
    if (drummetManager_ && drummetManager_->isQuittingForSU()) {
        HXLOG_AT(caller, "Quitting for SU, allowing exit");
        return true;
    }
    if (drummetManager_ && drummetManager_->isQuittingPostUserAccountCreation()) {
        HXLOG_AT(caller, "Quitting post user account creation, allowing exit");
        return true;
    }
    const HXPrimaryType primary = setupStateManager_->primaryDrummetType();
    if (primary != HXPrimaryType::MiniDrummet) {
        HXLOGF_AT(caller, "Allowing exit from {}", static_cast<std::uint64_t>(primary));
        return true;
    }
    // The per-user run may only be left once the user's session has changed.
    if (setupStateManager_->secondaryDrummetType() == HXSecondaryType::ResumePostUserSessionChange ||
        setupStateManager_->miniDrummetLaunchReason() == HXMiniDrummetLaunchReason::PostUserSessionChange) {
        HXLOG_AT(caller, "Allowing user exit");
        return true;
    }
    HXLOG_AT(caller, "Users are not allowed to command-Q to exit minidrummet");
    return false;
}

// The order of the tests matters. In a Pelwick run a missing setup-done cookie gives noAccount at
// once; with the cookie present, LicenseFallback still gives noAccount, and other secondary types
// go on to the update test. MiniDrummet goes straight to that test.
HXQuitManager::SetupState HXQuitManager::currentSetupState() {
    const HXPrimaryType primary = setupStateManager_->primaryDrummetType();
    if (primary == HXPrimaryType::MigrationDrummet) return SetupState::migration;
    if (primary == HXPrimaryType::Pelwick) {
        if (!HXSetupDoneCookieExists()) return SetupState::noAccount;
        if (setupStateManager_->secondaryDrummetType() == HXSecondaryType::LicenseFallback) return SetupState::noAccount;
    }
    auto softwareUpdate = setupStateManager_->softwareUpdateManager();
    if (HXNeighbourDefaults::requiresDeferredMandatoryUpdate(softwareUpdate.get())) return SetupState::fallback;
    return SetupState::hasAccount;
}

std::string HXQuitManager::informativeText(QuitReason reason, SetupState setupState) {
    // A plain quit skips the permission test. A restart asked for in a MiniDrummet run that may
    // not be left gets the incomplete-requirements text even when the state is hasAccount.
    if (reason != QuitReason::quit && !allowedToExit()) {
        return reason == QuitReason::shutdown ? "MESSAGE_SHUT_DOWN_REQUIREMENTS_INCOMPLETE"
                                              : "MESSAGE_RESTART_REQUIREMENTS_INCOMPLETE";
    }
    switch (setupState) {
    case SetupState::hasAccount:
        switch (reason) {
        case QuitReason::shutdown: return "MESSAGE_SHUT_DOWN_NOT_ALL_DONE";
        case QuitReason::restart: return "MESSAGE_RESTART_NOT_ALL_DONE";
        case QuitReason::quit: return "MESSAGE_QUIT_NOT_ALL_DONE";
        }
        // The inner switch returns for each named reason, so only a value outside the enumeration
        // gets here and takes the shutdown text below.
        break;
    case SetupState::migration:
        return "MESSAGE_QUIT_MIGRATION";
    case SetupState::noAccount:
    case SetupState::fallback:
        break;
    }
    // Setup cannot be left half done: quitting means shutting down.
    return reason == QuitReason::restart ? "MESSAGE_RESTART_REQUIREMENTS_INCOMPLETE"
                                         : "MESSAGE_SHUT_DOWN_REQUIREMENTS_INCOMPLETE";
}

// MARK: - The confirmation

std::optional<QuitReason> HXQuitManager::quitReasonFromRaw(std::int64_t raw) {
    // Written out case by case so that a number outside 0 to 2 never becomes an enumerator; 3, for
    // example, gives nothing and the prompt stops with a fault in the log.
    switch (raw) {
    case 0: return QuitReason::shutdown;
    case 1: return QuitReason::restart;
    case 2: return QuitReason::quit;
    default: return std::nullopt;
    }
}

HXQuitManager::AlertContent HXQuitManager::alertContent(QuitReason reason, SetupState state) {
    switch (reason) {
    case QuitReason::quit:
        // A quit stays a quit only in these two states. With noAccount or fallback it turns into a
        // shutdown, in step with informativeText, which explains a shutdown for the same states.
        if (state == SetupState::hasAccount || state == SetupState::migration) {
            return {"QUIT_RECONFIRMATION_TITLE", "QUIT_BUTTON", AlertButtonKind::quit};
        }
        return {"MESSAGE_QUIT_TITLE_SHUT_DOWN", "SHUTDOWN_BUTTON", AlertButtonKind::shutdown};
    case QuitReason::restart:
        return {"MESSAGE_QUIT_TITLE_RESTART", "RESTART_CONFIRM_BUTTON", AlertButtonKind::restart};
    case QuitReason::shutdown:
        break;
    }
    return {"MESSAGE_QUIT_TITLE_SHUT_DOWN", "SHUTDOWN_BUTTON", AlertButtonKind::shutdown};
}

void HXQuitManager::promptForExitWith(std::int64_t quitReason) {
    platform::assertMainThread("-[HXQuitManager promptForExitWith:]");
    const auto reason = quitReasonFromRaw(quitReason);
    if (!reason) {
        HXLOGF_FAULT_AT("-[HXQuitManager promptForExitWith:]", "Unknown quit reason {}", quitReason);
        return;
    }
    // Read once and used for the title, the button and the explanation, so that they cannot
    // describe different states.
    const SetupState state = currentSetupState();
    const AlertContent content = alertContent(*reason, state);

    auto alert = std::make_shared<platform::ui::Alert>();
    alert->setMessageText(localized(content.titleKey));
    alert->setInformativeText(localized(informativeText(*reason, state)));
    // The order of the buttons is a contract with alertEnded: the first means continue setup and
    // the second means confirm. Swapping these calls would reverse the answers.
    alert->addButton(cancelButtonString_);
    alert->addButton(localized(content.confirmButtonKey)).hasDestructiveAction.set(true);
    alert->window().canBecomeVisibleWithoutLogin.set(true);
    alert->setAlertStyle(platform::ui::AlertStyle::Critical);
    present(std::move(alert), content.action);
}

void HXQuitManager::present(std::shared_ptr<platform::ui::Alert> alert, AlertButtonKind action) {
    // The handler does not keep the manager alive, and an answer that arrives after it is gone is
    // dropped. The object must be owned by a shared_ptr, or the lock fails and every answer is
    // ignored.
    auto handler = [weakSelf = weak_from_this(), action](long response) {
        if (auto self = weakSelf.lock()) self->alertEnded(response, action);
    };
    // This strong reference lasts until the function returns, which keeps the delegate alive while
    // its plain window pointer is in use.
    auto host = appDelegate_.lock();
    if (platform::ui::Window* window = host ? host->mainWindow() : nullptr) {
        alert->beginSheetModal(*window, std::move(handler));
        return;
    }
    // No window to attach to: the same question, modal for the application.
    platform::DispatchQueue::main()->async([alert = std::move(alert), handler = std::move(handler)] {
        // runModal returns the response directly, so it is passed to the same handler that the
        // sheet would call. The queued block owns the alert until then.
        handler(alert->runModal());
    });
}

void HXQuitManager::alertEnded(long response, AlertButtonKind action) {
    if (response == platform::ui::ModalResponse::AlertFirstButton) {
        // Also withdraws a confirmation left from an earlier prompt.
        setUserConfirmedQuit(false);
        return;
    }
    // Any response other than the two buttons starts nothing and leaves the confirmation as it
    // was.
    if (response != platform::ui::ModalResponse::AlertSecondButton) return;
    // Set before the action starts, so that code reached through terminate can already see that
    // the person agreed.
    setUserConfirmedQuit(true);
    switch (action) {
    case AlertButtonKind::quit:
        if (auto host = appDelegate_.lock()) host->terminate(*this);
        break;
    case AlertButtonKind::shutdown:
        // Shutdown and restart are requests to the lifecycle manager and do not end this process
        // here; only the quit case asks the delegate to terminate.
        if (drummetManager_) drummetManager_->shutdown();
        break;
    case AlertButtonKind::restart:
        if (drummetManager_) drummetManager_->restart();
        break;
    case AlertButtonKind::cancel:
        setUserConfirmedQuit(false);
        break;
    }
}

std::string HXQuitManager::localized(const std::string& key) const {
    return platform::StringTable(kStringTable).localizedString(key);
}
