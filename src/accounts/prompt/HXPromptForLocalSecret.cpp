/*
 * Obtains a local password, either from what setup already knows or from an authentication sheet,
 * and hands it to a completion. A request waits until the screen is unlocked, then makes one
 * prompt object, which looks for a known password, asks the agent for the user's full name and
 * shows the sheet on the main queue. The sheet passes typed data to unverifiedDataEntered, which
 * keeps the password once accepted; the sheet's end then delivers it. Callbacks hold the prompt by
 * shared pointer while work is pending, so it must be created with make_shared.
 */
#include "accounts/prompt/HXPromptForLocalSecret.h"

#include "accounts/LocalUserAccountManager.h"
#include "app/panes/HXLogManager.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/HXLocalSecretCache.h"
#include "flow/state/SetupStateManager.h"
#include "platform/directory/UserDatabase.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/localauth/AuthenticationSheet.h"
#include "platform/loginservice/LoginService.h"
#include "platform/ui/Window.h"

#include <mutex>

namespace {

using platform::Secret;

// Suggests a name for the administrator sheet, falling back to the short name when the full name
// is empty. An administrator with uid 500 is passed over, one with uid 501 is taken. No match, or
// a directory that cannot be read, gives no name, which the sheet allows because its name field is
// editable.
std::optional<std::string> firstAdministratorFullName() {
    const auto users = platform::directory::UserDatabase::users();
    if (!users) return std::nullopt;
    for (const auto& user : *users)
        if (user.administrator && user.uid >= 501) return user.fullName.empty() ? user.shortName : user.fullName;
    return std::nullopt;
}

void logSheetError(const std::optional<platform::Error>& error) {
    HXLOGF_AT("-[HXPromptForLocalSecret sheetEnded]", "Error authenticating admin user: {}", HXSafeErrorString(error));
}

}  // namespace

// Refreshes the shared cache from the current run's source, then answers from the cache, so a
// password found earlier can still be returned.
std::optional<Secret> HXPromptForLocalSecret::getLocalSecretFromSetupState(SetupStateManager& setupState) {
    auto& cache = HXLocalSecretCache::shared();
    switch (setupState.primaryDrummetType()) {
    case HXPrimaryType::Pelwick: {
        auto manager = std::dynamic_pointer_cast<LocalUserAccountManager>(setupState.localUserAccountManager());
        // Overwrites the cache even with nothing, so a missing account password also removes an
        // older cached one.
        cache.setSecret(manager ? manager->password() : std::nullopt);
        break;
    }
    case HXPrimaryType::MiniDrummet:
        // Unlike the case above, a missing password leaves the cache alone, and one stored there
        // earlier remains the answer.
        if (auto cirrant = setupState.CirrantManager())
            if (auto secret = cirrant->localUserSecret()) cache.setSecret(std::move(secret));
        break;
    default:
        break;
    }
    return cache.secret();
}

void HXPromptForLocalSecret::getLocalSecretWithWindow(std::weak_ptr<platform::ui::Window> window,
                                                      std::string promptString,
                                                      std::shared_ptr<SetupStateManager> setupState,
                                                      SecretCompletion completion) {
    request(std::move(window), std::move(promptString), std::move(setupState), std::move(completion), true);
}

// Passes false for useKnown, so a cached password does not stand in for typing it.
void HXPromptForLocalSecret::askForLocalSecretWithWindow(std::weak_ptr<platform::ui::Window> window,
                                                         std::string promptString,
                                                         std::shared_ptr<SetupStateManager> setupState,
                                                         SecretCompletion completion) {
    request(std::move(window), std::move(promptString), std::move(setupState), std::move(completion), false);
}

void HXPromptForLocalSecret::request(std::weak_ptr<platform::ui::Window> window, std::string promptString,
                                     std::shared_ptr<SetupStateManager> setupState, SecretCompletion completion,
                                     bool useKnown) {
    // While the screen is locked, the same request is queued again after kShieldRecheck, with its
    // arguments moved along. There is no limit on the number of tries, so the completion waits as
    // long as the lock lasts.
    if (platform::loginservice::LoginService().screenIsLocked()) {
        platform::DispatchQueue::main()->asyncAfter(
            kShieldRecheck, [window = std::move(window), promptString = std::move(promptString),
                             setupState = std::move(setupState), completion = std::move(completion), useKnown]() mutable {
                request(std::move(window), std::move(promptString), std::move(setupState), std::move(completion),
                        useKnown);
            });
        return;
    }
    // Created after the lock check, so a waiting request holds its arguments but no prompt. Shared
    // ownership is needed because the steps below call shared_from_this.
    auto prompt = std::make_shared<HXPromptForLocalSecret>();
    prompt->useKnown_ = useKnown;
    prompt->_screenLockSafeGetLocalSecretWithWindow(std::move(window), std::move(promptString), std::move(setupState),
                                                    std::move(completion));
}

void HXPromptForLocalSecret::_screenLockSafeGetLocalSecretWithWindow(std::weak_ptr<platform::ui::Window> window,
                                                                     std::string promptString,
                                                                     std::shared_ptr<SetupStateManager> setupState,
                                                                     SecretCompletion completion) {
    if (!setupState) return completion(std::nullopt);
    // A known password completes the request within this call, before any agent or window is
    // needed. Callers must therefore be ready for the completion to run before they get control
    // back.
    if (useKnown_)
        if (auto known = getLocalSecretFromSetupState(*setupState)) return completion(std::move(known));
    auto useragent = setupState->hxuseragent();
    if (!useragent) {
        // Without the agent the locked name field cannot be filled, so no
        // sheet can be shown: the caller learns that no password came.
        HXLOG_AT("-[HXPromptForLocalSecret _screenLockSafeGetLocalSecretWithWindow:]",
                 "No user agent to name the user: not asking for the password");
        return completion(std::nullopt);
    }
    auto self = shared_from_this();
    userFullNameFromUserAgent(useragent, [self, window = std::move(window), promptString = std::move(promptString),
                                          completion = std::move(completion)](std::optional<std::string> name) mutable {
        // The agent's answer may arrive on another thread, so the window is locked and the sheet
        // shown from the main queue.
        platform::DispatchQueue::main()->async([self, window = std::move(window), promptString = std::move(promptString),
                                                completion = std::move(completion), name = std::move(name)]() mutable {
            // The window was held weakly during the name lookup; if it closed meanwhile, the
            // caller gets no password.
            auto shown = window.lock();
            if (!shown) return completion(std::nullopt);
            if (!name || name->empty()) {
                // The locked name field would be empty and no password could
                // ever be accepted: no sheet, the caller learns nothing came.
                HXLOG_AT("-[HXPromptForLocalSecret _screenLockSafeGetLocalSecretWithWindow:]",
                         "No full name for the user: not asking for the password");
                return completion(std::nullopt);
            }
            self->showSheet(*shown, std::move(promptString), std::move(name), false,
                            [self, completion = std::move(completion)](bool success) {
                                // Success alone is not enough, since the password is stored
                                // separately by unverifiedDataEntered. It is moved out to the
                                // caller rather than copied.
                                if (success && self->password_) return completion(std::move(self->password_));
                                completion(std::nullopt);
                            });
        });
    });
}

void HXPromptForLocalSecret::getAnyAdminSecretWithWindow(std::weak_ptr<platform::ui::Window> window,
                                                         std::string promptString, AdminCompletion completion) {
    platform::DispatchQueue::main()->async([window = std::move(window), promptString = std::move(promptString),
                                            completion = std::move(completion)]() mutable {
        auto shown = window.lock();
        if (!shown) return completion(kNoUID, std::nullopt);
        // The end callback captures this pointer, which keeps the prompt alive after this block
        // returns and lets the callback read the uid and password.
        auto prompt = std::make_shared<HXPromptForLocalSecret>();
        prompt->showSheet(*shown, std::move(promptString), firstAdministratorFullName(), true,
                          [prompt, completion = std::move(completion)](bool success) {
                              // All three must hold. An accepted password for uid 501 is passed on
                              // as 501 with that password, while uid 0 is treated like a failure
                              // and gives kNoUID with no password.
                              if (success && prompt->password_ && prompt->foundUID_ != 0)
                                  return completion(prompt->foundUID_, std::move(prompt->password_));
                              completion(kNoUID, std::nullopt);
                          });
    });
}

void HXPromptForLocalSecret::userFullNameFromUserAgent(const std::shared_ptr<HXUAProtocol>& useragent,
                                                       NameCompletion completion) {
    if (!useragent) return completion(std::nullopt);
    useragent->getUserFullName(std::move(completion));
}

// Serves both kinds of sheet. For the user's own password the name is fixed, so the caller must
// supply one that is not empty; for any administrator the name is a suggestion that can be edited
// and the sheet is limited to administrators.
void HXPromptForLocalSecret::showSheet(platform::ui::Window& window, std::string promptString,
                                       std::optional<std::string> fullName, bool anyAdministrator,
                                       std::function<void(bool success)> ended) {
    platform::localauth::AuthenticationSheet::Configuration configuration;
    configuration.title = std::move(promptString);
    configuration.userName = std::move(fullName);
    configuration.userNameEditable = anyAdministrator;
    configuration.administratorsOnly = anyAdministrator;
    // Captured weakly because this object owns the sheet controller; a strong capture in the
    // controller's own callback would keep both alive in a circle.
    std::weak_ptr<HXPromptForLocalSecret> weak = weak_from_this();
    sheetController_ = platform::localauth::AuthenticationSheet::make(
        std::move(configuration), [weak](std::uint32_t uid, platform::localauth::AuthenticationContext& context,
                                         platform::localauth::AuthenticationSheet::Reply reply) {
            auto self = weak.lock();
            // A reply of 1 is used for every refusal in this code and 2 for acceptance, so a
            // vanished prompt refuses the entry.
            if (!self) return reply(1);
            self->unverifiedDataEntered(uid, context, std::move(reply));
        });
    // The strong reference here keeps the prompt alive until the sheet has ended, even if the code
    // that made it has let go.
    auto self = shared_from_this();
    sheetController_->beginSheetModalForWindow(
        window, [self, ended = std::move(ended)](bool success, std::optional<platform::Error> error) {
            if (!success || !self->password_) logSheetError(error);
            // Releases the controller before the caller is told, so the prompt no longer holds the
            // sheet when the completion runs.
            self->sheetController_.reset();
            ended(success);
        });
}

// Runs for an entry made in the sheet and may run again after a refusal. It submits the typed text
// as the account's password and replies once the context has answered.
void HXPromptForLocalSecret::unverifiedDataEntered(std::uint32_t uid, platform::localauth::AuthenticationContext& context,
                                                   std::function<void(int)> reply) {
    using platform::localauth::AuthenticationContext;
    // Recorded before the password is checked, so after a refusal it names the last account tried.
    // Readers must also require success and a stored password.
    foundUID_ = uid;
    // The context is told the account before the credential is set, so that the password is
    // submitted for that uid.
    context.setUID(uid);
    auto credential = context.credentialOfType(AuthenticationContext::kTypedCredential);
    if (!credential) {
        HXLOG_AT("-[HXPromptForLocalSecret unverifiedDataEntered:completion:]",
                 "Got nil credential from unverified data entered");
        return reply(1);
    }
    // The context answers on any thread; the password is taken on the main
    // thread, where the sheet's end reads it.
    auto typed = std::make_shared<Secret>(std::move(*credential));
    std::weak_ptr<HXPromptForLocalSecret> weak = weak_from_this();
    // The typed password is shared with the callback, so it outlives this method while the context
    // works. The prompt itself is held weakly, so a late answer does not prolong its life.
    context.setCredential(*typed, AuthenticationContext::kPasswordCredential,
                          [weak, typed, reply = std::move(reply)](bool accepted) {
                              platform::onMainThread([weak, typed, accepted, reply] {
                                  auto self = weak.lock();
                                  // If the password was refused or the prompt has gone, the typed
                                  // copy is cleared before replying instead of lasting until its
                                  // last holder lets go.
                                  if (!accepted || !self) {
                                      typed->clear();
                                      return reply(1);
                                  }
                                  // Must come before the reply: acceptance can end the sheet, and
                                  // the end callback reads password_ to decide whether there is
                                  // anything to deliver.
                                  self->password_ = std::move(*typed);
                                  reply(2);
                              });
                          });
}

// Wipes the process-wide cache, not something private to one prompt, so the next lookup depends on
// the setup state alone.
void HXPromptForLocalSecret::resetCachedLocalSecretForTesting() {
    HXLocalSecretCache::shared().wipe();
}
