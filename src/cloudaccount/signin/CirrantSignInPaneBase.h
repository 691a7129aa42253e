#pragma once
// What the two panes that sign in with the account services' authentication
// assistant share: the assistant and its current attempt, the pane's view
// (what the pane puts above, the assistant's controls, and the line under
// them that says what went wrong), the window's Continue and Back lent to
// the assistant, the per-user record sent to the agent, the end of an
// attempt (its timer, its log line, the buttons given back), the validated
// results taken into the record, the sign-in to the account's services, the
// confirmation of setting the account up later, and moving on with Continue
// taken back from the assistant. Main thread.

#include "cloudaccount/panes/CirrantViewControllerBase.h"
#include "platform/cloudaccounts/AuthenticationAssistant.h"
#include "platform/cloudaccounts/AuthenticationContext.h"
#include "platform/cloudaccounts/ServiceContext.h"

#include <functional>
#include <memory>
#include <string>

class CirrantManager;
namespace platform::ui {
class Alert;
class OnboardingTemplateView;
class StackView;
class TextField;
}  // namespace platform::ui

class CirrantSignInPaneBase : public CirrantViewControllerBase,
                              public platform::cloudaccounts::AuthenticationAssistantHost {
public:
    static constexpr const char* kLogicalSection = "Cirrant";
    static constexpr const char* kTimerDomain = "corvane.arvenel.Kivora.cirrant_time";

    // A pane of the "Cirrant" section whose Continue is enabled from the start.
    CirrantSignInPaneBase(std::string nibName, std::string identifier, std::string validationErrorIdentifier);
    ~CirrantSignInPaneBase() override;

    // AuthenticationAssistantHost.
    void setAssistantContinueAction(std::function<void()> action) override;
    void setAssistantBackAction(std::function<void()> action) override;

    platform::cloudaccounts::AuthenticationAssistant& assistant() { return *assistant_; }
    // The confirmation of setting the account up later while it is shown.
    std::shared_ptr<platform::ui::Alert> skipConfirmation() const { return skipConfirmation_; }

protected:
    using AssistantOutcome = platform::cloudaccounts::AssistantOutcome;
    using AuthenticationAssistant = platform::cloudaccounts::AuthenticationAssistant;
    using AuthenticationContext = platform::cloudaccounts::AuthenticationContext;
    using ServiceType = platform::cloudaccounts::ServiceType;

    // The pane's template: the sign-in title, `body` (may be empty), the
    // account symbol, and the pane's view as its content.
    std::shared_ptr<platform::ui::OnboardingTemplateView> makeTemplateView(const std::string& body);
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
    // The run's cloud-account record as its class (empty without one).
    std::shared_ptr<CirrantManager> cirrantRecord() const;

    // Starts an attempt of the assistant with assistantContext_ (its
    // analytics timer under `timerKey`) and lends it the window's buttons;
    // its outcome comes to authenticationFinished() while the pane lives.
    void beginAttempt(const char* timerKey);
    virtual void authenticationFinished(AssistantOutcome outcome) = 0;
    // The attempt is over: its timer ends, the outcome is logged under
    // `function`, and the assistant gives the window's buttons back.
    void endAttempt(const char* function, const char* timerKey, const platform::cloudaccounts::AssistantOutcome& outcome);
    // A successful authentication's results, with the password and identity
    // token as secrets (the outcome's password is wiped), logged as a
    // validated existing account, which the record now says it is.
    platform::Value takeValidatedResults(const char* function, platform::cloudaccounts::AssistantOutcome& outcome);
    // The service context of the results, presented over and hosted by the
    // setup window.
    platform::cloudaccounts::ServiceContext makeServiceContext(const platform::Value& results) const;
    // The context's cloud sign-in delegate, which becomes the record's
    // re-prompt delegate; without one a fault is logged and nothing is kept.
    std::shared_ptr<platform::cloudaccounts::CloudSignInDelegate> keepCloudSignInDelegate(
        const char* function, const platform::cloudaccounts::ServiceContext& context);
    // Signs the account in to the services of `context` (logged under
    // `function`). `done` runs on the main queue while the pane lives, with
    // what to show under the fields: empty when signed in. A refusal without
    // an error is a failure too, never a sign-in.
    void signInToServices(const char* function, const platform::cloudaccounts::ServiceContext& context,
                          std::function<void(const std::string& failure)> done);
    // The confirmation of setting the account up later, as a sheet on the
    // setup window. Skip gives up cloud setup (recorded, and the pane's
    // feature opted out), then `skipped`; Don't Skip lets the helper
    // processes come forward again, then `keptOn`. Without a window it is
    // answered Don't Skip at once.
    void confirmSkip(std::function<void()> skipped, std::function<void()> keptOn);

    std::shared_ptr<platform::cloudaccounts::AuthenticationAssistant> assistant_;
    std::shared_ptr<platform::cloudaccounts::AuthenticationContext> assistantContext_;

private:
    std::string validationErrorIdentifier_;
    std::shared_ptr<platform::ui::StackView> content_;
    std::shared_ptr<platform::ui::TextField> validationErrorTextField_;
    std::shared_ptr<platform::ui::Alert> skipConfirmation_;
};
