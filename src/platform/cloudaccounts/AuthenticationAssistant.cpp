/*
 * Runs a cloud sign-in form: builds its controls on first use, takes one attempt at a time and
 * reports the outcome through a completion. authenticate() resets the form and, while the context
 * has button control, the host gets Continue and Back actions. Continue sends the typed
 * credentials to the back end; the answer comes back over the main queue to checked(), which asks
 * for a code or ends the attempt through finish(). An empty `completion_` means that no attempt is
 * open, while the attempt number and `checking_` keep out late answers and repeated presses.
 */
#include "platform/cloudaccounts/AuthenticationAssistant.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/services/useragent/CloudAccountContract.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"

namespace platform::cloudaccounts {

namespace {

constexpr double kFieldWidth = 320;

}  // namespace

AuthenticationAssistant::AuthenticationAssistant(std::function<std::shared_ptr<CloudAccountBackEnd>()> backEnd,
                                                 Text text)
    : backEnd_(std::move(backEnd)), text_(std::move(text)) {}

AuthenticationAssistant::~AuthenticationAssistant() {
    // The context is shared and may outlive this object, so the callback that points back here is
    // taken away.
    if (context_) context_->onButtonControlChanged = nullptr;
}

Error AuthenticationAssistant::error(std::int64_t code) { return Error(kErrorDomain, code); }

std::shared_ptr<ui::View> AuthenticationAssistant::view() {
    if (!view_) build();
    return view_;
}

void AuthenticationAssistant::build() {
    using namespace platform::ui;
    view_ = std::make_shared<StackView>(Orientation::Vertical);
    view_->spacing.set(10);
    view_->alignment.set(StackAlignment::Leading);
    view_->accessibilityIdentifier.set("CirrantAuthenticationView");

    accountName_ = std::make_shared<TextField>();
    accountName_->accessibilityIdentifier.set(kAccountNameField);
    accountName_->placeholder.set(text_("CIRRANT_ACCOUNT_NAME_PLACEHOLDER"));
    accountName_->accessibilityLabel.set(text_("CIRRANT_ACCOUNT_NAME_PLACEHOLDER"));
    password_ = std::make_shared<SecureTextField>();
    password_->accessibilityIdentifier.set(kPasswordField);
    password_->placeholder.set(text_("CIRRANT_PASSWORD_PLACEHOLDER"));
    password_->accessibilityLabel.set(text_("CIRRANT_PASSWORD_PLACEHOLDER"));
    code_ = std::make_shared<SecureTextField>();
    code_->accessibilityIdentifier.set(kCodeField);
    code_->placeholder.set(text_("CIRRANT_CODE_PLACEHOLDER"));
    code_->accessibilityLabel.set(text_("CIRRANT_CODE_PLACEHOLDER"));
    // Its visibility is also state: pressedContinue() sends a code just when this field is
    // showing, and an empty one otherwise.
    code_->hidden.set(true);
    message_ = TextField::wrappingLabel(std::string());
    message_->accessibilityIdentifier.set(kMessage);
    message_->hidden.set(true);

    // The link actions hold a bare `this` next to a weak token and test the token first, since a
    // button may be kept by others after this object is gone.
    std::weak_ptr<bool> alive = alive_;
    createAccount_ = Button::link(text_("CIRRANT_CREATE_NEW_BUTTON_TITLE"), [this, alive](Control&) {
        if (!alive.expired()) pressedCreateAccount();
    });
    createAccount_->accessibilityIdentifier.set(kCreateAccountButton);
    forgotPassword_ = Button::link(text_("CIRRANT_FORGOT_BUTTON_TITLE"), [this, alive](Control&) {
        if (!alive.expired()) pressedForgotPassword();
    });
    forgotPassword_->accessibilityIdentifier.set(kForgotPasswordButton);

    LayoutConstraint::activate({accountName_->widthAnchor().equalTo(kFieldWidth),
                                password_->widthAnchor().equalTo(kFieldWidth),
                                code_->widthAnchor().equalTo(kFieldWidth)});
    for (const std::shared_ptr<View>& control : std::initializer_list<std::shared_ptr<View>>{
             accountName_, password_, code_, message_, forgotPassword_, createAccount_})
        view_->addArrangedSubview(control);
}

void AuthenticationAssistant::setCreateAccountHidden(bool hidden) {
    // Called for its side effect: the controls do not exist until the view has been built.
    view();
    if (createAccount_->hidden() != hidden) createAccount_->hidden.set(hidden);
}

std::string AuthenticationAssistant::typedAccountName() const {
    return accountName_ ? accountName_->stringValue() : std::string();
}

void AuthenticationAssistant::clearTypedAccountName() {
    view();
    accountName_->stringValue.set(std::string());
}

void AuthenticationAssistant::authenticate(std::shared_ptr<AuthenticationContext> context, Completion completion) {
    view();
    if (context_) context_->onButtonControlChanged = nullptr;
    // A new number makes an answer still under way for the previous attempt fail the test in
    // checked().
    ++attempt_;
    checking_ = false;
    context_ = std::move(context);
    completion_ = std::move(completion);
    // An empty name in the context leaves whatever the field already holds.
    if (!context_->username.empty()) accountName_->stringValue.set(context_->username);
    accountName_->editable.set(context_->isUsernameEditable);
    password_->clear();
    code_->clear();
    code_->hidden.set(true);
    showMessage({});
    setFieldsEnabled(true);
    std::weak_ptr<bool> alive = alive_;
    context_->onButtonControlChanged = [this, alive](bool granted) {
        if (!alive.expired()) buttonControlChanged(granted);
    };
    // Applies the present state at once; the callback set above serves later changes.
    buttonControlChanged(context_->hasButtonControl());
}

void AuthenticationAssistant::buttonControlChanged(bool granted) {
    auto host = host_.lock();
    if (!host) return;
    if (!granted) {
        host->setAssistantContinueAction(nullptr);
        host->setAssistantBackAction(nullptr);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    host->setAssistantContinueAction([this, alive] {
        if (!alive.expired()) pressedContinue();
    });
    host->setAssistantBackAction([this, alive] {
        if (!alive.expired()) pressedBack();
    });
}

void AuthenticationAssistant::pressedContinue() {
    if (!completion_ || checking_) return;
    // Comes before the field checks, so a context that skips on Continue ends the attempt even
    // with an empty form.
    if (context_->shouldSkipOnContinue) return finish(AssistantOutcome{Value(), Secret(), std::nullopt, error(kSkipped)});
    CloudAuthenticationRequest request;
    request.accountName = accountName_->stringValue();
    request.password = password_->secret();
    request.code = code_->hidden() ? Secret() : code_->secret();
    // The attempt stays open and the fields stay enabled, so the user can fill in what is missing
    // and press Continue again.
    if (request.accountName.empty() || request.password.empty()) return;
    checking_ = true;
    setFieldsEnabled(false);
    // The request is moved away below, yet a successful outcome has to carry the password, so a
    // copy travels with the callback.
    Secret password = request.password;
    const std::uint64_t attempt = attempt_;
    std::weak_ptr<AuthenticationAssistant> weak = weak_from_this();
    // The hop to the main queue means the controls are touched there, whichever thread the back
    // end answers on. The weak pointer drops the answer once the assistant is gone.
    backEnd_()->authenticate(std::move(request), [weak, attempt, password](CloudAuthentication outcome) mutable {
        DispatchQueue::main()->async([weak, attempt, password, outcome = std::move(outcome)]() mutable {
            if (auto self = weak.lock()) self->checked(attempt, std::move(outcome), std::move(password));
        });
    });
}

void AuthenticationAssistant::checked(std::uint64_t attempt, CloudAuthentication outcome, Secret password) {
    // With `attempt_` at 4, Continue captures 4; if Back is then pressed, finish() makes it 5, and
    // the answer for 4 is dropped before it can touch the form.
    if (attempt != attempt_ || !completion_) return;
    checking_ = false;
    setFieldsEnabled(true);
    if (outcome.error && outcome.error->domain == services::useragent::kCloudAuthenticationErrorDomain &&
        outcome.error->code == services::useragent::kSecondFactorRequired) {
        // Not the end of the attempt: the completion, the number and the typed password all stay,
        // so the next Continue sends the credentials again, this time with the code.
        code_->hidden.set(false);
        showMessage(text_("CIRRANT_CODE_PROMPT"));
        return;
    }
    if (outcome.error) return finish(AssistantOutcome{Value(), Secret(), std::nullopt, std::move(outcome.error)});
    finish(AssistantOutcome{std::move(outcome.results), std::move(password), std::move(outcome.token), std::nullopt});
}

// Does not look at `checking_`, so the user can go back while the back end is still working.
void AuthenticationAssistant::pressedBack() {
    if (!completion_) return;
    finish(AssistantOutcome{Value(), Secret(), std::nullopt, error(kWentBack)});
}

void AuthenticationAssistant::pressedCreateAccount() {
    if (!completion_) return;
    // This outcome carries results as well as an error, so the name typed so far reaches whoever
    // handles the account creation.
    Value setupInfo = Value::dictionary({{"AccountName", Value(accountName_->stringValue())}});
    finish(AssistantOutcome{std::move(setupInfo), Secret(), std::nullopt, error(kCreateAccount)});
}

void AuthenticationAssistant::pressedForgotPassword() { showMessage(text_("CIRRANT_FORGOT_MESSAGE")); }

void AuthenticationAssistant::finish(AssistantOutcome outcome) {
    // The completion is taken out and the form reset before it is called, so it may start a new
    // authenticate() straight away without this method then wiping the new attempt's state.
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    ++attempt_;
    checking_ = false;
    password_->clear();
    code_->clear();
    code_->hidden.set(true);
    if (completion) completion(std::move(outcome));
}

void AuthenticationAssistant::setFieldsEnabled(bool enabled) {
    for (ui::Control* control : {static_cast<ui::Control*>(accountName_.get()), static_cast<ui::Control*>(password_.get()),
                                 static_cast<ui::Control*>(code_.get())})
        control->enabled.set(enabled);
}

void AuthenticationAssistant::showMessage(const std::string& text) {
    message_->stringValue.set(text);
    message_->accessibilityLabel.set(text);
    // Empty text hides the label, which is how authenticate() removes a message left by an earlier
    // attempt.
    message_->hidden.set(text.empty());
}

}  // namespace platform::cloudaccounts
