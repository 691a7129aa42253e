#pragma once
// The screen of one single-sign-on registration step, drawn with the
// toolkit: a title, a body text and, when the step signs the person in, the
// organisation account and password fields, with a line that says what went
// wrong. Texts come from the "PlatformSSO" string table. Main thread only.
//
// Identifiers: "PlatformSSOAccountField", "PlatformSSOPasswordField",
// "PlatformSSOMessage"; every control also has an accessible name.

#include "platform/foundation/Secret.h"

#include <memory>
#include <string>

namespace platform::ui {
class OnboardingTemplateView;
class SecureTextField;
class StackView;
class TextField;
class View;
}  // namespace platform::ui

namespace platform::sso {

class RegistrationScreen {
public:
    static constexpr const char* kStringTable = "PlatformSSO";
    static constexpr const char* kAccountFieldIdentifier = "PlatformSSOAccountField";
    static constexpr const char* kPasswordFieldIdentifier = "PlatformSSOPasswordField";
    static constexpr const char* kMessageIdentifier = "PlatformSSOMessage";

    // `titleKey` and `bodyKey` name texts of the table; `signsIn` adds the fields.
    RegistrationScreen(const std::string& titleKey, const std::string& bodyKey, bool signsIn);

    static std::string text(const std::string& key);

    const std::shared_ptr<ui::OnboardingTemplateView>& templateView() const { return template_; }
    // The template's content: the fields and the message line.
    std::shared_ptr<ui::View> content() const;
    std::string account() const;
    Secret password() const;
    void clearPassword();
    // Shows the text of `key` as what went wrong; empty hides the line.
    void showMessage(const std::string& key);
    void setFieldsEnabled(bool enabled);

private:
    std::shared_ptr<ui::OnboardingTemplateView> template_;
    std::shared_ptr<ui::StackView> content_;
    std::shared_ptr<ui::TextField> account_;
    std::shared_ptr<ui::SecureTextField> password_;
    std::shared_ptr<ui::TextField> message_;
};

}  // namespace platform::sso
