#pragma once
// The account services' authentication assistant, drawn with the toolkit
// inside a pane's views: the account name, the password (a secure field),
// the verification code (a secure field, shown when the account asks for
// one), a line for what the assistant has to say, and the create-account and
// forgotten-password links. Every control has an accessible name; the
// password and the code never reach the accessibility tree or a log.
//
// A pane starts one attempt at a time with authenticate(context, ...). While
// the context grants it button control, the assistant drives the window's
// Continue (check what was typed with the cloud back end, or skip when the
// context says so) and Back (the person went back), through its host. The
// attempt ends exactly once, on the main queue, with the back end's results
// (and the password and identity token, as secrets) or with an error:
//   kSkipped       Continue while the context skips on Continue
//   kWentBack      Back
//   kCreateAccount the create-account link (results: new-account setup info)
//   and the back end's own errors (a wrong name, password or code).
// A second factor is asked in the same attempt: the code field appears and
// Continue sends the code with the password. The typed name stays across
// attempts; the password and the code are cleared when an attempt ends.
// Main thread.

#include "platform/cloudaccounts/AuthenticationContext.h"
#include "platform/cloudaccounts/CloudAccountBackEnd.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class Button;
class SecureTextField;
class StackView;
class TextField;
class View;
}  // namespace platform::ui

namespace platform::cloudaccounts {

class AuthenticationAssistantHost {
public:
    virtual ~AuthenticationAssistantHost() = default;
    // What the window's Continue and Back do; empty gives the button back.
    virtual void setAssistantContinueAction(std::function<void()> action) = 0;
    virtual void setAssistantBackAction(std::function<void()> action) = 0;
};

struct AssistantOutcome {
    Value results;  // the back end's results; for kCreateAccount the new-account setup info
    Secret password;
    std::optional<Secret> identityToken;
    std::optional<Error> error;
};

class AuthenticationAssistant : public std::enable_shared_from_this<AuthenticationAssistant> {
public:
    static constexpr const char* kErrorDomain = "corvane.cloudaccounts.AuthenticationError";
    static constexpr std::int64_t kCancelled = -7003;
    static constexpr std::int64_t kSkipped = -7038;
    static constexpr std::int64_t kWentBack = -7040;
    static constexpr std::int64_t kCreateAccount = -7043;

    static constexpr const char* kAccountNameField = "CirrantAccountNameField";
    static constexpr const char* kPasswordField = "CirrantPasswordField";
    static constexpr const char* kCodeField = "CirrantCodeField";
    static constexpr const char* kMessage = "CirrantAssistantMessage";
    static constexpr const char* kCreateAccountButton = "CirrantCreateAccountButton";
    static constexpr const char* kForgotPasswordButton = "CirrantForgotPasswordButton";

    using Completion = std::function<void(AssistantOutcome outcome)>;
    using Text = std::function<std::string(const std::string& key)>;

    // `text` gives the assistant's wording by key; `backEnd` is asked for the
    // back end at each check.
    AuthenticationAssistant(std::function<std::shared_ptr<CloudAccountBackEnd>()> backEnd, Text text);
    ~AuthenticationAssistant();

    void setHost(std::weak_ptr<AuthenticationAssistantHost> host) { host_ = std::move(host); }
    // The assistant's views, made once.
    std::shared_ptr<ui::View> view();
    void setCreateAccountHidden(bool hidden);

    void authenticate(std::shared_ptr<AuthenticationContext> context, Completion completion);
    // Whether an attempt is going on.
    bool isAuthenticating() const { return static_cast<bool>(completion_); }

    std::string typedAccountName() const;
    void clearTypedAccountName();

private:
    void build();
    void buttonControlChanged(bool granted);
    void pressedContinue();
    void pressedBack();
    void pressedCreateAccount();
    void pressedForgotPassword();
    void checked(std::uint64_t attempt, CloudAuthentication outcome, Secret password);
    void finish(AssistantOutcome outcome);
    void setFieldsEnabled(bool enabled);
    void showMessage(const std::string& text);
    static Error error(std::int64_t code);

    std::function<std::shared_ptr<CloudAccountBackEnd>()> backEnd_;
    Text text_;
    std::weak_ptr<AuthenticationAssistantHost> host_;
    std::shared_ptr<ui::StackView> view_;
    std::shared_ptr<ui::TextField> accountName_;
    std::shared_ptr<ui::SecureTextField> password_;
    std::shared_ptr<ui::SecureTextField> code_;
    std::shared_ptr<ui::TextField> message_;
    std::shared_ptr<ui::Button> createAccount_;
    std::shared_ptr<ui::Button> forgotPassword_;

    std::shared_ptr<AuthenticationContext> context_;
    Completion completion_;
    // Replies of an attempt that has ended are dropped.
    std::uint64_t attempt_ = 0;
    bool checking_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform::cloudaccounts
