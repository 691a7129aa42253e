/*
 * Collects the login password, has the agent check it, and hands it on for data protection once
 * confirmed. forwardPaneWithHandler locks the field on the main thread, waits for the check on a
 * global queue, then goes either to passwordRefused or to proceedWithCoreVexaStatus. Both routes
 * carry the same wrapped handler, which stops the spinner and unlocks the field after it is
 * called. The alive token guards the callbacks that touch the controller, since the pane can be
 * gone before the agent replies.
 */
#include "cloudaccount/vexa/VexaLocalSecretViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "cloudaccount/panes/CirrantStrings.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <unistd.h>

namespace {

constexpr const char* kPane = "-[VexaLocalSecretViewController forwardPaneWithHandler:]";

}  // namespace

VexaLocalSecretViewController::VexaLocalSecretViewController() : VexaViewControllerBase(kInterfaceName) {
    setIdentifier(kIdentifier);
    auto layout = std::make_shared<platform::ui::OnboardingTemplateView>(
        CirrantStrings::localized("VEXA_LOCAL_SECRET_TITLE"), CirrantStrings::localized("VEXA_LOCAL_SECRET_HEADER"));
    layout->contentLayoutStyle.set(1);
    layout->setContentView(sharedView());
    setTemplateView(layout);
}

std::string VexaLocalSecretViewController::thisKivoName() {
    platform::Preferences settings("corvane.systemconfiguration", platform::PrefUser::Any,
                                 platform::PrefHost::Any);
    // An empty stored name counts as missing, so the host name is tried next; if that fails too,
    // the label is left empty.
    if (auto name = settings.stringValue("ComputerName"); name && !name->empty()) return *name;
    char host[256] = {};
    // One byte less than the buffer is offered: at most 255 of the 256 bytes are written, so the
    // last stays zero and a cut-off name is still terminated.
    if (::gethostname(host, sizeof host - 1) == 0 && host[0]) return host;
    return {};
}

std::shared_ptr<platform::ui::View> VexaLocalSecretViewController::loadView() {
    auto content = std::make_shared<platform::ui::StackView>(platform::ui::Orientation::Vertical);
    content->spacing.set(8);
    content->alignment.set(platform::ui::StackAlignment::Leading);
    content->accessibilityIdentifier.set(kInterfaceName);

    computerNameLabel_ = platform::ui::TextField::label(thisKivoName());
    computerNameLabel_->accessibilityIdentifier.set(kComputerNameLabel);
    content->addArrangedSubview(computerNameLabel_);
    auto instructions = platform::ui::TextField::wrappingLabel(CirrantStrings::localized("VEXA_LOCAL_SECRET_INSTRUCTIONS"));
    content->addArrangedSubview(instructions);

    passwordTextField_ = std::make_shared<platform::ui::SecureTextField>();
    passwordTextField_->placeholder.set(CirrantStrings::localized("VEXA_LOCAL_SECRET_PLACEHOLDER"));
    passwordTextField_->accessibilityIdentifier.set(kPasswordField);
    passwordTextField_->accessibilityLabel.set(CirrantStrings::localized("VEXA_LOCAL_SECRET_PLACEHOLDER"));
    // Return asks to go on, which comes back as the Continue request.
    passwordTextField_->setAction([this](platform::ui::Control&) { goToNextPane(); });
    // The subscription is kept in typing_ so that the connection lasts as long as the controller.
    // An edit hides the note, since it speaks of the previous attempt.
    typing_ = passwordTextField_->textDidChange.connect([this] { setShowPasswordError(false); });
    content->addArrangedSubview(passwordTextField_);

    incorrectPasswordTextField_ =
        platform::ui::TextField::wrappingLabel(CirrantStrings::localized("VEXA_LOCAL_SECRET_INCORRECT_PASSWORD"));
    incorrectPasswordTextField_->accessibilityIdentifier.set(kIncorrectPasswordLabel);
    incorrectPasswordTextField_->hidden.set(true);
    content->addArrangedSubview(incorrectPasswordTextField_);

    spinner_ = std::make_shared<platform::ui::ProgressIndicator>();
    spinner_->accessibilityIdentifier.set(kSpinner);
    content->addArrangedSubview(spinner_);
    return content;
}

void VexaLocalSecretViewController::setShowPasswordError(bool show) {
    showPasswordError_ = show;
    // Asks for the view first because loadView creates the label used below; the other two setters
    // do the same for their controls.
    sharedView();
    incorrectPasswordTextField_->hidden.set(!show);
}

void VexaLocalSecretViewController::setShowSpinner(bool show) {
    showSpinner_ = show;
    sharedView();
    if (show)
        spinner_->startAnimation();
    else
        spinner_->stopAnimation();
}

void VexaLocalSecretViewController::setTextFieldEnabled(bool enabled) {
    textFieldEnabled_ = enabled;
    sharedView();
    passwordTextField_->enabled.set(enabled);
    passwordTextField_->editable.set(enabled);
}

// Clears what an earlier visit may have left: the note is hidden and the field accepts typing
// again.
void VexaLocalSecretViewController::willBecomeVisible() {
    if (auto back = backwardNavigateItem()) back->setEnabled(false);
    setShowPasswordError(false);
    setTextFieldEnabled(true);
}

void VexaLocalSecretViewController::forwardPaneWithHandler(NavigationHandler handler) {
    setShowSpinner(true);
    setTextFieldEnabled(false);
    std::weak_ptr<bool> alive = this->alive();
    // The caller's handler runs first, and the controls are restored in a later turn of the main
    // queue, so the field stays locked while the handler does its work. The token is tested in
    // that later turn because the handler may have led to the controller's release.
    NavigationHandler wrapped = [this, alive, handler = std::move(handler)](ViewNavigating& pane, bool proceed) {
        handler(pane, proceed);
        platform::DispatchQueue::main()->async([this, alive] {
            if (alive.expired()) return;
            setShowSpinner(false);
            setTextFieldEnabled(true);
        });
    };
    // Read here, on the main thread, because the field is a UI control. The shared pointer gives
    // the background block and this method one Secret, so a single clear() empties it for both.
    auto password = std::make_shared<platform::Secret>(passwordTextField_->secret());
    auto agent = userAgent();
    // The agent's check is synchronous: it runs off the main thread, bounded.
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([this, alive, agent, password, wrapped] {
        bool right = false;
        if (agent) {
            auto answered = platform::BoundedWait::make(kHXReplyWait);
            // Held on the heap, not the stack: a reply that comes after the wait has given up
            // still has somewhere valid to write.
            auto confirmed = std::make_shared<bool>(false);
            agent->validateUserPassword(*password, [answered, confirmed](bool ok) {
                if (answered->claim()) *confirmed = ok;
                answered->signal();
            });
            if (!answered->wait()) HXLOG_AT(kPane, "The agent did not answer the password check in time");
            // Stays false when the agent refuses or does not answer in time, so a time-out takes
            // the same path as a wrong password.
            right = *confirmed;
        }
        if (!right) {
            password->clear();
            // Back to the main thread, where the field and note may be touched; the token is
            // tested there, just before use.
            platform::DispatchQueue::main()->async([this, alive, wrapped] {
                if (!alive.expired()) passwordRefused(wrapped);
            });
            return;
        }
        // The agent cannot be null here: right becomes true only inside the branch that tested it.
        agent->provideVexaLocalSecret(*password, [this, alive, wrapped](std::int64_t status, Devices devices,
                                                                        StatusInfo statusInfo) {
            if (!alive.expired())
                proceedWithCoreVexaStatus(status, std::move(devices), std::move(statusInfo), answering(wrapped));
        });
        password->clear();
    });
}

// Clears the field before showing the note, because a text change hides the note; in the other
// order, a change signal from clearing could hide it at once. The handler passed in is the wrapped
// one, so answering false keeps the user here and also unlocks the field.
void VexaLocalSecretViewController::passwordRefused(NavigationHandler handler) {
    passwordTextField_->clear();
    setShowPasswordError(true);
    handler(*this, false);
}
