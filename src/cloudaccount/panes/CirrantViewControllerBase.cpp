/*
 * Gives the cloud-account panes their common behaviour: one error sheet that gives up cloud setup,
 * a watchdog for web content, and access to the cloud-account state through the pane's setup
 * state. beginWebviewTimeoutCountdown and webviewLoaded pair up in either order through countdown_
 * and loadedSignals_; a countdown that runs out ends in the error sheet. Delayed work holds a
 * plain `this` next to a weak pointer to alive_, and touches the pane only after checking that
 * pointer. The managers are fetched on each use and may be absent.
 */
#include "cloudaccount/panes/CirrantViewControllerBase.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "app/panes/Pelwick_Utils.h"
#include "app/window/PelwickWindowController.h"
#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/panes/CirrantStrings.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/PelwickAppDelegateProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"

namespace {

constexpr const char* kBase = "-[CirrantViewControllerBase]";

}  // namespace

CirrantViewControllerBase::CirrantViewControllerBase(std::string nibName)
    : HXSecondPartyHostViewController(std::move(nibName)) {}

CirrantViewControllerBase::~CirrantViewControllerBase() {
    // A countdown still pending would otherwise keep waiting for a pane that no longer exists.
    if (countdown_) countdown_->cancel();
}

std::string CirrantViewControllerBase::description() const { return "<" + identifier() + ">"; }

std::shared_ptr<CirrantManagerProtocol> CirrantViewControllerBase::cirrantManager() const {
    // Without a setup state the result is null, so callers test it before use.
    auto state = setupStateManager();
    return state ? state->CirrantManager() : nullptr;
}

platform::ui::Image CirrantViewControllerBase::corvaneAccountHeaderImage() {
    platform::ui::Image image = platform::ui::Image::symbol("person.crop.circle", "\u263A", {64, 64});
    return Pelwick_Utils::accentColoredVersion(image);
}

void CirrantViewControllerBase::showGenericErrorAndAbortCirrantSetup() {
    auto controller = windowController();
    platform::ui::Window* window = controller ? controller->window() : nullptr;
    auto alert = std::make_shared<platform::ui::Alert>();
    alert->addButton(PelwickStrings::localized("OK_BUTTON"));
    alert->setMessageText(CirrantStrings::localized("CIRRANT_GENERIC_ERROR_TITLE"));
    alert->setInformativeText(CirrantStrings::localized("CIRRANT_GENERIC_ERROR_MESSAGE"));
    alert->setAlertStyle(platform::ui::AlertStyle::Warning);
    genericError_ = alert;
    std::weak_ptr<bool> alive = alive_;
    auto ended = [this, alive](long) {
        if (alive.expired()) return;
        // The sheet (and this handler) stay alive until the handler is done.
        auto shown = std::move(genericError_);
        // Marks the web flow as over and cloud setup as given up before leaving, so that the
        // navigation that follows already sees both.
        webFlowDone_.store(true);
        if (auto cirrant = cirrantManager()) cirrant->setAbortSetup(true);
        leavePane();
    };
    // With no window to hold a sheet, the handler runs at once as if OK had been pressed: setup is
    // given up all the same.
    if (!window) return ended(platform::ui::ModalResponse::AlertFirstButton);
    alert->beginSheetModal(*window, ended);
}

bool CirrantViewControllerBase::textViewClickedOnLink(const std::string&) {
    HXLOGF_AT(kBase, "{} displays a link but doesn't implement a handler.", description());
    return true;
}

void CirrantViewControllerBase::beginWebviewTimeoutCountdown() {
    // Two loads reported early leave loadedSignals_ at 2; this call lowers it to 1 and returns
    // without starting a timer, and the next call lowers it to 0. Only the third one starts a
    // countdown.
    if (loadedSignals_ > 0) {
        --loadedSignals_;
        return;
    }
    // A restart replaces the running countdown, so at most one is pending and the 60 seconds count
    // from the latest call.
    if (countdown_) countdown_->cancel();
    std::weak_ptr<bool> alive = alive_;
    countdown_ = platform::DispatchQueue::main()->asyncAfter(kWebviewTimeout, [this, alive] {
        if (!alive.expired()) webviewTimedOut();
    });
}

void CirrantViewControllerBase::webviewLoaded() {
    if (countdown_) {
        countdown_->cancel();
        // countdown_ is non-null only while a countdown runs. Left set, it would make the next
        // early load look like the answer to a running countdown, and that load would not be
        // counted.
        countdown_.reset();
        return;
    }
    ++loadedSignals_;
}

void CirrantViewControllerBase::webviewTimedOut() {
    // The timer has fired, so the handle is dropped to keep countdown_ meaning "running".
    countdown_.reset();
    HXLOGF_AT(kBase, "{}: webview failed to load within {} seconds", description(), kWebviewTimeout.count());
    showGenericErrorAndAbortCirrantSetup();
    // Set here as well because the sheet's handler sets it only once the person has answered.
    webFlowDone_.store(true);
}

void CirrantViewControllerBase::userHasEmptyPassword(std::function<void(bool empty)> reply) {
    auto state = setupStateManager();
    auto agent = state ? state->hxuseragent() : nullptr;
    // This reply runs at once on the caller's thread, before the method returns; the agent's
    // answer arrives later.
    if (!agent) return reply(false);
    // Shared ownership lets the agent's callback and the block queued from it use the one reply
    // after this method has returned.
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(reply));
    // The agent's client bounds the call and answers NO when it cannot ask.
    agent->validateUserPassword(platform::Secret(), [answer](bool empty) {
        // The callback may run on another thread, so the answer is queued to the main one, where
        // the panes work.
        platform::DispatchQueue::main()->async([answer, empty] { (*answer)(empty); });
    });
}

void CirrantViewControllerBase::setHelperProcessesAllowed(bool allowed) {
    HXLOGF_AT(kBase, "Allowing helper processes: {}", allowed ? 1 : 0);
    auto state = setupStateManager();
    if (auto* delegate = state ? state->appDelegate() : nullptr) delegate->setHelperProcessesAllowed(allowed);
}

void CirrantViewControllerBase::resetAccumulatedSignInState() {
    auto cirrant = cirrantManager();
    if (cirrant) cirrant->setAbortSetup(false);
    // The abort flag belongs to the protocol, while the rest exists only on the concrete manager.
    // With another implementation the cast gives null and only the abort flag is reset.
    if (auto manager = std::dynamic_pointer_cast<CirrantManager>(cirrant)) {
        manager->setCreating(false);
        manager->setSkipOmniraDueToServerError(false);
        manager->setLocalizedOmniraError(std::nullopt);
        manager->clearCommerceAccount();
    }
}

std::shared_ptr<platform::ui::Alert> CirrantViewControllerBase::makeSkipConfirmation() const {
    auto alert = std::make_shared<platform::ui::Alert>();
    alert->addButton(CirrantStrings::localized("SKIP_BUTTON"));
    alert->addButton(CirrantStrings::localized("DONT_SKIP_BUTTON"));
    alert->setMessageText(CirrantStrings::localized("CIRRANT_LOGIN_CONFIRM_SKIP_TITLE"));
    alert->setInformativeText(CirrantStrings::localized("CIRRANT_LOGIN_CONFIRM_SKIP_MESSAGE"));
    alert->setAlertStyle(platform::ui::AlertStyle::Warning);
    alert->setIcon(corvaneAccountHeaderImage());
    return alert;
}
