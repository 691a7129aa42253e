#pragma once
// One registration object of the single-sign-on registration service: it
// answers whether its step has work to do, draws its screen with the
// toolkit, and carries the registration context. The three steps
// (DeviceRegistrationManager, CreateUserManager, UserRegistrationManager)
// derive from it.
//
// Order: made on any thread; setHost() before the screen shows (main
// thread), which makes Continue run the step; needsToRun() from any thread,
// replying once on any thread; the screen, the host and the step itself on
// the main thread. The context may be read and set from any thread.

#include "platform/enrollment/PlatformSSOContext.h"
#include "platform/sso/RegistrationHost.h"
#include "platform/sso/RegistrationScreen.h"
#include "platform/sso/SingleSignOnService.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::ui {
class OnboardingTemplateView;
class View;
}

namespace platform::sso {

class RegistrationManager : public std::enable_shared_from_this<RegistrationManager> {
public:
    using Context = std::shared_ptr<const enrollment::PlatformSSOContext>;

    RegistrationManager(std::shared_ptr<SingleSignOnService> service, std::string registration);
    virtual ~RegistrationManager();

    void setContext(Context context);
    Context context() const;

    void setHost(std::weak_ptr<RegistrationHost> host);
    // Asks the service whether the step has work to do.
    virtual void needsToRun(std::function<void(bool)> reply);
    // The screen is about to show (main thread): it starts afresh.
    virtual void screenWillShow() {}
    // The step's template view, drawn on first use.
    std::shared_ptr<ui::OnboardingTemplateView> templateView();
    // What the template holds (the pane's own view).
    std::shared_ptr<ui::View> contentView();

    const std::string& registration() const { return registration_; }

    // The context a sign-in gives: the service's names and the password the
    // person typed.
    static Context contextFromNames(const Value& names, Secret password);

protected:
    // What the screen is: its texts and whether it signs the person in.
    virtual RegistrationScreen makeScreen() const = 0;
    // Continue was pressed (main thread).
    virtual void continuePressed() = 0;
    // Hook for what the service said in answer to needsToRun (any thread).
    virtual void noteNeedsToRun(const SingleSignOnService::NeedsToRunAnswer&) {}

    RegistrationScreen& screen();
    std::shared_ptr<RegistrationHost> host() const;
    // Shows the spinner with the status text of `statusKey`.
    void beginWork(const std::string& statusKey);
    // Hides the spinner; `messageKey` non-empty shows what went wrong.
    void endWork(const std::string& messageKey);
    // Signs in with the screen's fields and gives the context to `then`
    // (main thread); a refusal stays on the screen with its message.
    void signIn(std::function<void(Context)> then);
    // Runs `work` on the main thread while this object lives.
    void onMain(std::function<void(RegistrationManager&)> work);
    // Registers with the service (`registerWith`, registerDevice or
    // registerUser) under the spinner of `statusKey`; on the main thread a
    // failure stays on the screen with its message, a success runs
    // `succeeded` (only while this object lives) and completes the step.
    void runRegistration(const std::string& statusKey,
                         void (SingleSignOnService::*registerWith)(SingleSignOnService::RegistrationReply),
                         std::function<void()> succeeded = nullptr);

    const std::shared_ptr<SingleSignOnService> service_;

private:
    const std::string registration_;
    mutable std::mutex mutex_;
    Context context_;
    std::weak_ptr<RegistrationHost> host_;
    std::optional<RegistrationScreen> screen_;
};

}  // namespace platform::sso
