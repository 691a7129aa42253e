/*
 * Builds the whole view tree of a registration step in the constructor, then only changes the
 * state of what it built. A vertical stack holds the optional account and password fields above
 * one message line, and the stack becomes the content of the onboarding template. Steps that do
 * not sign in leave both field pointers null, and the accessors treat that as a screen with
 * nothing typed.
 */
#include "platform/sso/RegistrationScreen.h"

#include "platform/foundation/StringTable.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace platform::sso {

namespace {

constexpr double kFieldWidth = 320;

}  // namespace

std::string RegistrationScreen::text(const std::string& key) {
    // The table is made on the first call and then shared by every screen, since the function is
    // static and keeps it for the life of the process.
    static const StringTable table{std::string(kStringTable)};
    return table.localizedString(key);
}

RegistrationScreen::RegistrationScreen(const std::string& titleKey, const std::string& bodyKey, bool signsIn) {
    using namespace platform::ui;
    template_ = std::make_shared<OnboardingTemplateView>(text(titleKey), text(bodyKey));
    content_ = std::make_shared<StackView>(Orientation::Vertical);
    content_->spacing.set(10);
    content_->alignment.set(StackAlignment::Leading);
    content_->accessibilityIdentifier.set("PlatformSSORegistrationView");
    if (signsIn) {
        account_ = std::make_shared<TextField>();
        account_->accessibilityIdentifier.set(kAccountFieldIdentifier);
        account_->placeholder.set(text("ORGANISATION_ACCOUNT_PLACEHOLDER"));
        account_->accessibilityLabel.set(text("ORGANISATION_ACCOUNT_PLACEHOLDER"));
        password_ = std::make_shared<SecureTextField>();
        password_->accessibilityIdentifier.set(kPasswordFieldIdentifier);
        password_->placeholder.set(text("ORGANISATION_PASSWORD_PLACEHOLDER"));
        password_->accessibilityLabel.set(text("ORGANISATION_PASSWORD_PLACEHOLDER"));
        LayoutConstraint::activate(
            {account_->widthAnchor().equalTo(kFieldWidth), password_->widthAnchor().equalTo(kFieldWidth)});
        content_->addArrangedSubview(account_);
        content_->addArrangedSubview(password_);
    }
    // The message line is in the stack from the start but hidden, so showing a failure later only
    // changes its text and visibility.
    message_ = TextField::wrappingLabel(std::string());
    message_->accessibilityIdentifier.set(kMessageIdentifier);
    message_->hidden.set(true);
    content_->addArrangedSubview(message_);
    template_->setContentView(content_);
}

std::shared_ptr<ui::View> RegistrationScreen::content() const { return content_; }

std::string RegistrationScreen::account() const { return account_ ? account_->stringValue() : std::string(); }

Secret RegistrationScreen::password() const { return password_ ? password_->secret() : Secret(); }

void RegistrationScreen::clearPassword() {
    if (password_) password_->clear();
}

void RegistrationScreen::showMessage(const std::string& key) {
    // An empty key skips the table lookup. Hiding depends on the resulting text, so a key whose
    // text is empty hides the line too.
    const std::string shown = key.empty() ? std::string() : text(key);
    message_->stringValue.set(shown);
    message_->accessibilityLabel.set(shown);
    message_->hidden.set(shown.empty());
}

void RegistrationScreen::setFieldsEnabled(bool enabled) {
    // The constructor makes both fields or neither, so this returns early only for a step without
    // sign-in.
    if (!account_ || !password_) return;
    account_->enabled.set(enabled);
    account_->editable.set(enabled);
    password_->enabled.set(enabled);
    password_->editable.set(enabled);
}

}  // namespace platform::sso
