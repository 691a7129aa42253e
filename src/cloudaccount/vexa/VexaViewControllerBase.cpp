/*
 * Turns each answer of the per-user agent into the pane's next step. dispatch records the answer,
 * then by status calls the handler, shows an alert, sends a login password or answers a prompt.
 * Replies to the password and to a prompt come back into dispatch with the same handler and the
 * same Exchange, so one chain can span several round trips. Alerts go through showSheet, which
 * keeps the current one in shownAlert_ under alertMutex_. Callbacks test a weak alive token before
 * they touch the pane, because they can run after it is gone.
 */
#include "cloudaccount/vexa/VexaViewControllerBase.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "app/window/PelwickWindowController.h"
#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/panes/CirrantStrings.h"
#include "flow/eligibility/HXCleanupEphemerallyLoggedInUser.h"
#include "flow/neighbours/HXPasswordSheetsProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace {

constexpr const char* kBase = "-[VexaViewControllerBase proceedWithCoreVexaStatus:devices:statusInfo:handler:]";
constexpr const char* kGenericAlert = "showGenericAlertWithTitle:message:buttons:defaultButtonIndex:withCompletion:";

// Missing information, a missing key and a value that is not a string all give nullopt, so callers
// treat a malformed entry like an absent one.
std::optional<std::string> textOf(const VexaViewControllerBase::StatusInfo& info, const char* key) {
    const platform::Value* value = info ? info->find(key) : nullptr;
    if (!value || !value->stringValue()) return std::nullopt;
    return *value->stringValue();
}

// Missing information or a missing key counts as false.
bool flagOf(const VexaViewControllerBase::StatusInfo& info, const char* key) {
    const platform::Value* value = info ? info->find(key) : nullptr;
    return value && value->truthValue();
}

}  // namespace

// What one chain of dispatches shares: whether setup's held login password
// has already been given to the agent in it.
struct VexaViewControllerBase::Exchange {
    // Goes from false to true once and is not set back within a chain.
    bool heldSecretSent = false;
};

VexaViewControllerBase::VexaViewControllerBase(std::string nibName)
    : CirrantViewControllerBase(std::move(nibName)) {
    setLogicalSection(kLogicalSection);
}

// Null when there is no manager or it is of another type; record then stores nothing and the
// dispatch goes on.
std::shared_ptr<CirrantManager> VexaViewControllerBase::vexaRecord() const {
    return std::dynamic_pointer_cast<CirrantManager>(cirrantManager());
}

std::shared_ptr<HXUAProtocol> VexaViewControllerBase::userAgent() const {
    auto state = setupStateManager();
    return state ? state->hxuseragent() : nullptr;
}

VexaViewControllerBase::VexaHandler VexaViewControllerBase::answering(NavigationHandler handler) {
    return [handler = std::move(handler)](VexaViewControllerBase& pane, bool proceed) { handler(pane, proceed); };
}

// The lock lets threads other than the main one ask. The returned pointer keeps the alert alive
// even if its sheet ends meanwhile.
std::shared_ptr<platform::ui::Alert> VexaViewControllerBase::shownAlert() const {
    std::lock_guard lock(alertMutex_);
    return shownAlert_;
}

// --- dispatch

void VexaViewControllerBase::proceedWithCoreVexaStatus(std::int64_t status, Devices devices, StatusInfo statusInfo,
                                                       VexaHandler handler) {
    // Each outside call starts a new Exchange, so setup's held password may be tried once more;
    // only the replies within a chain share one.
    dispatch(status, std::move(devices), std::move(statusInfo), std::move(handler), std::make_shared<Exchange>());
}

void VexaViewControllerBase::proceedWithCoreVexaStatus(std::int64_t status, Devices devices, StatusInfo statusInfo) {
    proceedWithCoreVexaStatus(status, std::move(devices), std::move(statusInfo),
                              [](VexaViewControllerBase& pane, bool proceed) {
                                  if (proceed) pane.goToNextPane();
                              });
}

// The status is written for each answer, but absent devices or status information leave the
// earlier ones in place. The two offers change only when their key is present: after an answer
// that offers remote approval, a second answer without that key leaves the offer standing.
void VexaViewControllerBase::record(std::int64_t status, const Devices& devices, const StatusInfo& statusInfo) {
    auto manager = vexaRecord();
    if (!manager) return;
    if (devices) manager->setVexaDevices(*devices);
    manager->setVexaEnrollmentStatus(status);
    if (statusInfo) manager->setVexaStatusInfo(*statusInfo);
    if (const platform::Value* offer = statusInfo ? statusInfo->find(HXVexaStatusInfoKey::kOfferRemoteApproval) : nullptr)
        manager->setOfferRemoteApproval(offer->truthValue());
    if (const platform::Value* offer =
            statusInfo ? statusInfo->find(HXVexaStatusInfoKey::kOfferToUseRecoveryKey) : nullptr)
        manager->setOfferToUseRecoveryKey(offer->truthValue());
}

void VexaViewControllerBase::dispatch(std::int64_t status, Devices devices, StatusInfo statusInfo,
                                      VexaHandler handler, std::shared_ptr<Exchange> exchange) {
    HXLOGF_AT(kBase, "Vexa enrollment status: {} : {}", stringStatusFromEnum(status),
              statusInfo ? statusInfo->description() : std::string("(null)"));
    // Recorded before the switch, so that the alerts, the agent calls and the handler that follow
    // find the manager already holding this answer.
    record(status, devices, statusInfo);
    auto title = textOf(statusInfo, HXVexaStatusInfoKey::kLocalizedAlertTitle);
    auto message = textOf(statusInfo, HXVexaStatusInfoKey::kLocalizedAlertMessage);
    std::weak_ptr<bool> alive = this->alive();
    // May run long after this call, when an alert is closed. The raw this is used only after the
    // token test, and if the pane is gone the handler is not called.
    auto finish = [this, alive, handler](bool proceed) {
        if (!alive.expired()) handler(*this, proceed);
    };

    switch (status) {
    case HXVexaEnrollFailed:
    case HXVexaStatusUnknown:
        // A lock-out replaces the agent's own text. Otherwise its title and message go on as they
        // came, either of them possibly absent.
        if (flagOf(statusInfo, HXVexaStatusInfoKey::kLockedOut)) {
            title = CirrantStrings::localized("VEXA_LOCKED_TOO_MANY_ATTEMPTS_TITLE");
            message = CirrantStrings::localized("VEXA_LOCKED_TOO_MANY_ATTEMPTS_DESCRIPTION");
        }
        // Set before the call below, because failCirrantLoginWithTitle reads this flag when it has
        // to choose a fallback text.
        if (auto manager = cirrantManager()) manager->setAbortSetup(true);
        // Giving up also answers the handler with true, once the alert has ended.
        return failCirrantLoginWithTitle(title, message, [finish] { finish(true); });
    case HXVexaRequiresLocalSecret:
        return provideLocalSecret(std::move(handler), std::move(exchange));
    case HXVexaShouldPromptForAccountUnlock:
        // Closing the alert answers the agent's prompt with 0, and the agent's reply starts the
        // next dispatch of the same chain.
        return showLoginAlertWithTitle(
            CirrantStrings::localized("VEXA_UNLOCKED_TITLE"), CirrantStrings::localized("VEXA_UNLOCKED_DESCRIPTION"),
            [this, alive, handler, exchange] {
                if (!alive.expired()) acceptPrompt(0, false, handler, exchange);
            });
    case HXVexaShouldPromptForAccountLockOut:
        // Like the unlock case and also answered with 0, but the true passed to acceptPrompt marks
        // setup as aborted when the reply arrives.
        return showLoginAlertWithTitle(
            CirrantStrings::localized("VEXA_LOCKED_TITLE"), CirrantStrings::localized("VEXA_LOCKED_DESCRIPTION"),
            [this, alive, handler, exchange] {
                if (!alive.expired()) acceptPrompt(0, true, handler, exchange);
            });
    case HXVexaShouldPromptForGeneric: {
        // Entries that are not strings are left out and get no button.
        std::vector<std::string> buttons;
        if (const platform::Value* list = statusInfo ? statusInfo->find(HXVexaStatusInfoKey::kLocalizedAlertButtons)
                                                     : nullptr;
            list && list->arrayValue())
            for (const auto& button : *list->arrayValue())
                if (button.stringValue()) buttons.push_back(*button.stringValue());
        // The first button is the default when the index is missing or is not an integer.
        std::int64_t defaultIndex = 0;
        if (const platform::Value* index =
                statusInfo ? statusInfo->find(HXVexaStatusInfoKey::kDefaultAlertButtonIndex) : nullptr)
            defaultIndex = index->integerValue().value_or(0);
        // A prompt without buttons could not be answered: one OK answers 0.
        if (buttons.empty()) {
            buttons.push_back(PelwickStrings::localized("OK_BUTTON"));
            // The index given by the agent belonged to a list that turned out empty. Kept at 2,
            // say, it would leave the single OK button without the Return key.
            defaultIndex = 0;
        }
        return showGenericAlertWithTitle(title, message, std::move(buttons), defaultIndex,
                                         [this, alive, handler, exchange](std::int64_t chosen) {
                                             if (!alive.expired()) acceptPrompt(chosen, false, handler, exchange);
                                         });
    }
    default:
        // Without a title there is no alert, even if a message came, and the handler runs at once
        // on the calling thread. With a title it waits until the alert ends.
        if (!title) return finish(true);
        return showLoginAlertWithTitle(title, message, [finish] { finish(true); });
    }
}

// Tries the sources in order: the password setup holds, if this chain has not sent it yet, then a
// prompt to the person, and with no password sheets at all an empty answer.
void VexaViewControllerBase::provideLocalSecret(VexaHandler handler, std::shared_ptr<Exchange> exchange) {
    auto state = setupStateManager();
    auto sheets = HXPasswordSheetsProtocol::shared();
    if (!exchange->heldSecretSent && state && sheets) {
        if (auto held = sheets->localSecretFromSetupState(*state)) {
            // Marked before sending, because the reply may ask again with this same Exchange and
            // must then find the flag set to reach the prompt.
            exchange->heldSecretSent = true;
            return sendLocalSecret(std::move(held), std::move(handler), std::move(exchange));
        }
    }
    if (exchange->heldSecretSent) HXLOG_AT(kBase, "The held login password was not accepted: asking the person");
    // With nothing to ask through, nullopt goes on and sendLocalSecret turns it into an empty
    // secret, so the agent still gets an answer.
    if (!sheets) return sendLocalSecret(std::nullopt, std::move(handler), std::move(exchange));
    auto controller = windowController();
    // Held weakly, so a prompt that is waiting does not keep the window alive.
    std::weak_ptr<platform::ui::Window> window = controller ? controller->sharedWindow() : nullptr;
    std::weak_ptr<bool> alive = this->alive();
    // The prompt's sheet is shown on the main queue.
    platform::DispatchQueue::main()->async([this, alive, sheets, window, state, handler, exchange] {
        // The pane can go away while this block is queued and again while the person types, so it
        // is tested here and once more in the reply. In the second case the password is dropped
        // unsent.
        if (alive.expired()) return;
        sheets->askForLocalSecret(window, CirrantStrings::localized("CIRRANT_NEEDS_PASSWORD"), state,
                                  [this, alive, handler, exchange](std::optional<platform::Secret> secret) {
                                      if (!alive.expired()) sendLocalSecret(std::move(secret), handler, exchange);
                                  });
    });
}

void VexaViewControllerBase::sendLocalSecret(std::optional<platform::Secret> secret, VexaHandler handler,
                                             std::shared_ptr<Exchange> exchange) {
    auto agent = userAgent();
    // Without an agent the chain takes the unknown status, whose branch gives up cloud setup, so
    // the handler is still reached.
    if (!agent) return dispatch(HXVexaStatusUnknown, std::nullopt, std::nullopt, std::move(handler), std::move(exchange));
    std::weak_ptr<bool> alive = this->alive();
    // A missing password is sent as an empty Secret; the agent's reply then decides what happens
    // next.
    agent->provideVexaLocalSecret(secret.value_or(platform::Secret()),
                                  [this, alive, handler, exchange](std::int64_t status, Devices devices,
                                                                   StatusInfo statusInfo) {
                                      if (!alive.expired())
                                          dispatch(status, std::move(devices), std::move(statusInfo), handler, exchange);
                                  });
    // Must stay after the call, which reads the secret.
    if (secret) secret->clear();
}

// Sends the chosen answer and feeds the reply back into dispatch. abortOnReply is true only for
// the lock-out alert.
void VexaViewControllerBase::acceptPrompt(std::int64_t answer, bool abortOnReply, VexaHandler handler,
                                          std::shared_ptr<Exchange> exchange) {
    auto agent = userAgent();
    std::weak_ptr<bool> alive = this->alive();
    auto reply = [this, alive, abortOnReply, handler, exchange](std::int64_t status, Devices devices,
                                                               StatusInfo statusInfo) {
        if (alive.expired()) return;
        // Set before dispatch, since the new status may lead to failCirrantLoginWithTitle, which
        // reads the flag.
        if (abortOnReply)
            if (auto manager = cirrantManager()) manager->setAbortSetup(true);
        dispatch(status, std::move(devices), std::move(statusInfo), handler, exchange);
    };
    // Goes through the same reply as a real answer, so the abort flag is still honoured and the
    // chain ends in the give-up branch.
    if (!agent) return reply(HXVexaStatusUnknown, std::nullopt, std::nullopt);
    agent->acceptVexaPrompt(answer, reply);
}

// --- alerts

void VexaViewControllerBase::showSheet(std::function<std::shared_ptr<platform::ui::Alert>()> build,
                                       std::function<void(long response)> ended) {
    std::weak_ptr<bool> alive = this->alive();
    platform::DispatchQueue::main()->async([this, alive, build = std::move(build), ended = std::move(ended)] {
        if (alive.expired()) return;
        std::shared_ptr<platform::ui::Alert> alert = build();
        // Looked up when the sheet is about to show, not when it was requested, so a window that
        // appeared or closed in between is seen correctly.
        auto controller = windowController();
        platform::ui::Window* window = controller ? controller->window() : nullptr;
        {
            std::lock_guard lock(alertMutex_);
            // Stored before the sheet begins, so that shownAlert can already return it while the
            // sheet is up.
            shownAlert_ = alert;
        }
        auto done = [this, alive, alert, ended](long response) {
            if (alive.expired()) return;
            {
                std::lock_guard lock(alertMutex_);
                // A later sheet may have taken the slot. If alert A ends after B was stored, B
                // must stay.
                if (shownAlert_ == alert) shownAlert_.reset();
            }
            // Called after the lock is released: std::mutex is not recursive, and a completion
            // that asked for shownAlert under it would deadlock.
            ended(response);
        };
        // Without a window the caller still gets its answer. The first button stands for OK in a
        // login alert, for index 0 in a generic one and for Quit in the quit confirmation.
        if (!window) return done(platform::ui::ModalResponse::AlertFirstButton);
        alert->beginSheetModal(*window, done);
    });
}

void VexaViewControllerBase::showLoginAlertWithTitle(std::optional<std::string> title,
                                                     std::optional<std::string> message,
                                                     std::function<void()> completion) {
    // Captures copies, because the alert is built later on the main queue, when the caller's
    // arguments are gone.
    auto build = [=]() {
        auto alert = std::make_shared<platform::ui::Alert>();
        alert->addButton(PelwickStrings::localized("OK_BUTTON"));
        if (title) {
            alert->setMessageText(*title);
            if (message) alert->setInformativeText(*message);
        }
        alert->setAlertStyle(platform::ui::AlertStyle::Warning);
        return alert;
    };
    // The response carries no choice with a single button, and the completion may be empty.
    showSheet(build, [completion = std::move(completion)](long) {
        if (completion) completion();
    });
}

void VexaViewControllerBase::showGenericAlertWithTitle(std::optional<std::string> title,
                                                       std::optional<std::string> message,
                                                       std::vector<std::string> buttons, std::int64_t defaultIndex,
                                                       std::function<void(std::int64_t index)> completion) {
    auto build = [=]() {
        auto alert = std::make_shared<platform::ui::Alert>();
        alert->setAlertStyle(platform::ui::AlertStyle::Critical);
        if (title) alert->setMessageText(*title);
        if (message) alert->setInformativeText(*message);
        for (std::size_t index = 0; index < buttons.size(); ++index) {
            platform::ui::Button& button = alert->addButton(buttons[index]);
            // With two buttons and a default of 1, the second gets Return. A default outside the
            // list, such as 5, matches no button, so none gets it.
            button.keyEquivalent.set(static_cast<std::int64_t>(index) == defaultIndex ? "\r" : "");
        }
        return alert;
    };
    showSheet(build, [this, buttons, completion = std::move(completion)](long response) {
        // Responses count up from AlertFirstButton, so the first button gives 0 and the one after
        // it 1.
        auto index = static_cast<std::int64_t>(response - platform::ui::ModalResponse::AlertFirstButton);
        // A response that matches no button counts as the first, which keeps the lookup below in
        // range. It needs at least one button; dispatch ensures that by adding OK to an empty
        // list.
        if (index < 0 || index >= static_cast<std::int64_t>(buttons.size())) index = 0;
        HXLOGF_AT("-[VexaViewControllerBase showGenericAlert]", "{}: {} user selected {}", description(),
                  kGenericAlert, buttons[static_cast<std::size_t>(index)]);
        completion(index);
    });
}

void VexaViewControllerBase::failCirrantLoginWithTitle(std::optional<std::string> title,
                                                       std::optional<std::string> message,
                                                       std::function<void()> completion) {
    auto manager = cirrantManager();
    // Picks the text when the alert is due, after any log-out: the caller's own text first, then
    // the generic cloud error if setup is marked as aborted, else the general Vexa error.
    auto showAlert = [this, title, message, manager, completion] {
        if (title || message) return showLoginAlertWithTitle(title, message, completion);
        if (manager && manager->abortSetup())
            return showLoginAlertWithTitle(CirrantStrings::localized("CIRRANT_GENERIC_ERROR_TITLE"),
                                           CirrantStrings::localized("CIRRANT_GENERIC_ERROR_MESSAGE_NOT_SERVER"),
                                           completion);
        showLoginAlertWithTitle(CirrantStrings::localized("VEXA_ERROR_TITLE"),
                                CirrantStrings::localized("VEXA_ERROR_DESCRIPTION"), completion);
    };
    // An account that was not first signed in during this run stays signed in, and the alert comes
    // at once.
    if (!manager || !manager->isFirstAccountLogin()) return showAlert();
    auto record = vexaRecord();
    std::weak_ptr<bool> alive = this->alive();
    // The state is reset even when the log-out failed or the pane has gone, since record is held
    // by the callback itself. Only the alert needs the pane.
    logOutOfCirrant([alive, record, showAlert](bool) {
        if (record) record->resetState();
        if (!alive.expired()) showAlert();
    });
}

void VexaViewControllerBase::logOutOfCirrant(std::function<void(bool loggedOut)> then) {
    auto agent = userAgent();
    auto state = setupStateManager();
    // Runs for success and failure alike, so the clean-up is done and then is called in both
    // cases, on the global queue.
    auto finish = [state, then = std::move(then)](bool loggedOut) {
        HXLOGF_AT("-[VexaViewControllerBase logOutOfCirrant]", "Logged out of Cirrant: {}", loggedOut ? "YES" : "NO");
        // The clean-up may wait for the account store: never on the reply's thread.
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([state, then, loggedOut] {
            if (state) HXCleanupEphemerallyLoggedInUser(*state);
            then(loggedOut);
        });
    };
    // No agent means nobody to log out through, but the clean-up still has to run.
    if (!agent) return finish(false);
    agent->logoutOfCirrant(finish);
}

// --- quit and links

void VexaViewControllerBase::handleUserAttemptedQuit(std::function<void(bool)> handler) {
    auto build = [=]() {
        auto alert = std::make_shared<platform::ui::Alert>();
        alert->addButton(CirrantStrings::localized("QUIT_BUTTON"));
        alert->addButton(PelwickStrings::localized("CANCEL_BUTTON"));
        alert->setMessageText(CirrantStrings::localized("QUIT_RECONFIRMATION_TITLE"));
        alert->setInformativeText(CirrantStrings::localized("MESSAGE_QUIT_NOT_ALL_DONE_CIRRANT"));
        alert->setAlertStyle(platform::ui::AlertStyle::Warning);
        return alert;
    };
    std::weak_ptr<bool> alive = this->alive();
    showSheet(build, [this, alive, handler = std::move(handler)](long response) {
        // Any response other than the first button keeps the app running.
        if (response != platform::ui::ModalResponse::AlertFirstButton) return handler(false);
        auto manager = cirrantManager();
        // With no first sign-in to undo, the quit is granted straight away.
        if (!manager || !manager->isFirstAccountLogin()) return handler(true);
        // The quit stands even when the log-out fails.
        logOutOfCirrant([manager, handler](bool) {
            // The manager was found non-null above and is kept alive by the capture. This branch
            // answers on the global queue that logOutOfCirrant uses.
            manager->setHasLoggedTargetUserIn(false);
            handler(true);
        });
    });
}

// The link itself is not looked at: any click opens the same notice. Returning true reports the
// click as handled, even while the controls are disabled and nothing opens.
bool VexaViewControllerBase::textViewClickedOnLink(const std::string&) {
    if (controlsEnabled()) presentPrivacyNotice(kPrivacyIdentifier);
    return true;
}

void VexaViewControllerBase::presentPrivacyNotice(const std::string& identifier) {
    auto layout = templateView();
    if (!layout) return;
    // The template opens the notice for the identifiers it holds, so they are swapped for this
    // one, the link is chosen, and the earlier ones are put back for the template's own link.
    std::vector<std::string> kept = layout->privacyLinkIdentifiers();
    layout->setPrivacyLinkIdentifiers({identifier});
    layout->choosePrivacyLink();
    layout->setPrivacyLinkIdentifiers(std::move(kept));
}
