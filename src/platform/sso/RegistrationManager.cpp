/*
 * Carries the shared part of the registration steps: the context, the link to the hosting pane,
 * the screen, and the service calls with their busy state. A press of Continue reaches the
 * subclass's continuePressed, which uses signIn or runRegistration; these call beginWork, wait for
 * the service and return to the main thread through onMain. Callbacks hold the manager weakly, so
 * it must be owned by a shared_ptr, and a late answer after its release is dropped. The mutex
 * covers the context and the host, not the screen.
 */
#include "platform/sso/RegistrationManager.h"

#include "platform/dispatch/MainThread.h"
#include "platform/sso/SingleSignOnBusNames.h"

namespace platform::sso {

RegistrationManager::RegistrationManager(std::shared_ptr<SingleSignOnService> service, std::string registration)
    : service_(std::move(service)), registration_(std::move(registration)) {}

RegistrationManager::~RegistrationManager() = default;

void RegistrationManager::setContext(Context context) {
    std::lock_guard lock(mutex_);
    context_ = std::move(context);
}

RegistrationManager::Context RegistrationManager::context() const {
    std::lock_guard lock(mutex_);
    return context_;
}

void RegistrationManager::setHost(std::weak_ptr<RegistrationHost> host) {
    {
        std::lock_guard lock(mutex_);
        host_ = host;
    }
    // The mutex is released before the host is called, so a host that calls back into context() or
    // host() does not meet a held lock.
    auto strong = host.lock();
    if (!strong) return;
    std::weak_ptr<RegistrationManager> weak = weak_from_this();
    strong->setRegistrationContinueAction([weak] {
        if (auto self = weak.lock()) self->continuePressed();
    });
}

std::shared_ptr<RegistrationHost> RegistrationManager::host() const {
    std::lock_guard lock(mutex_);
    return host_.lock();
}

void RegistrationManager::needsToRun(std::function<void(bool)> reply) {
    std::weak_ptr<RegistrationManager> weak = weak_from_this();
    service_->needsToRun(registration_, [weak, reply = std::move(reply)](SingleSignOnService::NeedsToRunAnswer answer) {
        // The reply is given even when the manager is gone; only the note is skipped. Both run on
        // the thread the service answers on.
        if (auto self = weak.lock()) self->noteNeedsToRun(answer);
        reply(answer.needsToRun);
    });
}

RegistrationScreen& RegistrationManager::screen() {
    // Built on first use because makeScreen is virtual and the base constructor could not reach
    // the subclass's version. No lock guards this, so service answers come here through onMain.
    if (!screen_) screen_.emplace(makeScreen());
    return *screen_;
}

std::shared_ptr<ui::OnboardingTemplateView> RegistrationManager::templateView() { return screen().templateView(); }

std::shared_ptr<ui::View> RegistrationManager::contentView() { return screen().content(); }

void RegistrationManager::onMain(std::function<void(RegistrationManager&)> work) {
    std::weak_ptr<RegistrationManager> weak = weak_from_this();
    platform::onMainThread([weak, work = std::move(work)] {
        // The manager is looked up when the work runs, not when it is queued, and stays alive
        // until the work returns.
        if (auto self = weak.lock()) work(*self);
    });
}

// May be called again before endWork, as when a registration follows a sign-in; the later status
// then replaces the earlier one.
void RegistrationManager::beginWork(const std::string& statusKey) {
    screen().showMessage({});
    screen().setFieldsEnabled(false);
    if (auto shown = host()) shown->disableControlsAndShowSpinnerWithStatus(RegistrationScreen::text(statusKey));
}

void RegistrationManager::endWork(const std::string& messageKey) {
    screen().setFieldsEnabled(true);
    screen().showMessage(messageKey);
    if (auto shown = host()) {
        shown->enableControlsAndHideSpinner();
        shown->setAssistantNextButtonContinueOnReturn();
    }
}

void RegistrationManager::runRegistration(const std::string& statusKey,
                                          void (SingleSignOnService::*registerWith)(SingleSignOnService::RegistrationReply),
                                          std::function<void()> succeeded) {
    beginWork(statusKey);
    std::weak_ptr<RegistrationManager> weak = weak_from_this();
    ((*service_).*registerWith)([weak, succeeded = std::move(succeeded)](std::optional<Error> error) {
        auto strong = weak.lock();
        if (!strong) return;
        strong->onMain([error, succeeded](RegistrationManager& self) {
            // Controls come back before the outcome is acted on. After an error the host is not
            // told of completion, so the step stays and Continue can try again. On success the
            // succeeded callback runs first, so its changes are in place when the flow moves on.
            self.endWork(error ? "REGISTRATION_FAILED" : "");
            if (error) return;
            if (succeeded) succeeded();
            if (auto shown = self.host()) shown->registrationDidComplete();
        });
    });
}

// Names that are absent or not texts become empty strings, and an absent create entry means false.
// With only the user name "sam" present, accountUserName is "sam", the other names are empty and
// no user is to be created.
RegistrationManager::Context RegistrationManager::contextFromNames(const Value& names, Secret password) {
    auto text = [&names](const char* key) {
        const Value* value = names.find(key);
        return value && value->stringValue() ? *value->stringValue() : std::string();
    };
    auto context = std::make_shared<enrollment::PlatformSSOContext>();
    context->accountDisplayName = text(kContextAccountDisplayName);
    context->accountUserName = text(kContextUserName);
    context->fullName = text(kContextFullName);
    const Value* create = names.find(kContextShouldCreateUser);
    context->shouldCreatePlatformSSOUser = create && create->truthValue();
    context->password = std::move(password);
    return context;
}

void RegistrationManager::signIn(std::function<void(Context)> then) {
    const std::string account = screen().account();
    Secret password = screen().password();
    // Returns before beginWork, so there is no busy state to undo.
    if (account.empty() || password.empty()) return screen().showMessage("SIGN_IN_MISSING");
    beginWork("SIGNING_IN_STATUS");
    // The service takes the other copy. Sharing this one lets the copyable callbacks hold it
    // without duplicating the password, and lets the last step move it out.
    auto typed = std::make_shared<Secret>(password);
    std::weak_ptr<RegistrationManager> weak = weak_from_this();
    service_->authenticate(account, std::move(password),
                           [weak, typed, then = std::move(then)](std::optional<Value> names, std::optional<Error> error) {
                               auto strong = weak.lock();
                               if (!strong) return;
                               strong->onMain([typed, then, names = std::move(names), error](RegistrationManager& self) {
                                   // Missing names decide the failure, whether or not an error
                                   // came with them: no names and no error shows
                                   // SERVICE_UNAVAILABLE. The password is cleared in either case,
                                   // so it has to be typed again.
                                   if (!names) {
                                       self.screen().clearPassword();
                                       self.endWork(error && error->code == kSingleSignOnErrorWrongCredentials
                                                        ? "SIGN_IN_REFUSED"
                                                        : "SERVICE_UNAVAILABLE");
                                       return;
                                   }
                                   // The busy state is still on here; then must call endWork
                                   // itself or start work that does.
                                   then(contextFromNames(*names, std::move(*typed)));
                               });
                           });
}

}  // namespace platform::sso
