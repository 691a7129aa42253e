#pragma once
// What the two panes that sign in with the account services' authentication
// assistant share: the assistant and its current attempt, the pane's view
// (what the pane puts above, the assistant's controls, and the line under
// them that says what went wrong), the window's Continue and Back lent to
// the assistant, the per-user record sent to the agent, and moving on with
// Continue taken back from the assistant. Main thread.

#include "cloudaccount/panes/CirrantViewControllerBase.h"
#include "platform/cloudaccounts/AuthenticationAssistant.h"
#include "platform/cloudaccounts/AuthenticationContext.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class StackView;
class TextField;
}  // namespace platform::ui

class CirrantSignInPaneBase : public CirrantViewControllerBase,
                              public platform::cloudaccounts::AuthenticationAssistantHost {
public:
    CirrantSignInPaneBase(std::string nibName, std::string validationErrorIdentifier);
    ~CirrantSignInPaneBase() override;

    // AuthenticationAssistantHost.
    void setAssistantContinueAction(std::function<void()> action) override;
    void setAssistantBackAction(std::function<void()> action) override;

    platform::cloudaccounts::AuthenticationAssistant& assistant() { return *assistant_; }

protected:
    // The pane's view: `above` (may be empty), the assistant, the error line.
    std::shared_ptr<platform::ui::View> makeContent(std::shared_ptr<platform::ui::View> above);
    // The assistant lends its buttons to this pane from now on.
    void attachAssistant();
    void showValidationError(const std::string& text);
    // The per-user record to the agent, without waiting (per-user run);
    // `function` (a literal) names the pane in the log line.
    void sendPerUserStateToAgent(const char* function);
    // Continue goes to the window, not the assistant, once the pane moves on.
    void moveOn();
    void leavePane() override { moveOn(); }

    std::shared_ptr<platform::cloudaccounts::AuthenticationAssistant> assistant_;
    std::shared_ptr<platform::cloudaccounts::AuthenticationContext> assistantContext_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

private:
    std::string validationErrorIdentifier_;
    std::shared_ptr<platform::ui::StackView> content_;
    std::shared_ptr<platform::ui::TextField> validationErrorTextField_;
};
