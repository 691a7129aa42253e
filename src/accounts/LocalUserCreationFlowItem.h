#pragma once
// The flow item of kind UserAccountCreation: shows the create-account pane,
// copies what it collected into the LocalUserAccountManager, has the account
// made, and tells the window what follows: quit (the new user's own setup
// run takes over), go on (a managed migration), or stay with the error.
//
// needsToRun() and flowItemCompleted() are asked on the flow controller's
// threads; every touch of the pane hops to the main thread, and the account
// is applied on a global queue, where it may block for minutes.

#include "accounts/AccountCreationBaseFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "platform/foundation/Secret.h"
#include "platform/ipc/DistributedNotificationCenter.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CreateUserAccountController;
namespace platform::sso {
class SingleSignOnService;
}

class LocalUserCreationFlowItem : public AccountCreationBaseFlowItem,
                                  public std::enable_shared_from_this<LocalUserCreationFlowItem> {
public:
    static HXFlowItemDescriptor descriptor();
    static std::shared_ptr<HXFlowItem> make(const std::shared_ptr<SetupStateManager>& state);

    using AccountCreationBaseFlowItem::AccountCreationBaseFlowItem;

    std::shared_ptr<PelwickViewController> viewController() override;
    bool allowsNavigatingBack() const override { return false; }
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

    // The system's notice that a user was added; while a single-sign-on
    // account is created it hands the account's values to the single-sign-on
    // service.
    static constexpr const char* kUserWasAddedNotification = "corvane.UserWasAddedNotification";
    static bool acceptsUserAddedFrom(const platform::ipc::DistributedNotificationCenter::Sender& sender, bool sandbox,
                                     std::uint32_t ownUid);
    // Copies the manager's user name and password as this attempt hands them
    // over: the manager wipes its own as soon as the account exists, which
    // may be before the notice is handled. Called when an attempt starts; a
    // later attempt replaces them (a failed attempt leaves the manager's own
    // in place too).
    void holdPlatformSSOValues();
    // The created user's name (the notice's, else the attempt's) and the
    // attempt's password go to the single-sign-on service, once; nothing
    // without a password. The held values are wiped then.
    void savePlatformSSOValues(const std::optional<std::string>& notifiedUserName);
    // The process's single-sign-on service unless a test gives another.
    void setSSOService(std::shared_ptr<platform::sso::SingleSignOnService> service) { ssoService_ = std::move(service); }

private:
    std::shared_ptr<CreateUserAccountController> pane();
    void observeUserAddedForPlatformSSO();
    std::shared_ptr<platform::sso::SingleSignOnService> ssoService() const;
    void apply(CompletionReply reply);

    std::shared_ptr<CreateUserAccountController> accountCreationViewController_;
    std::shared_ptr<platform::sso::SingleSignOnService> ssoService_;
    struct HeldSSOValues {
        std::string userName;
        platform::Secret password;
    };
    std::mutex ssoMutex_;
    std::optional<HeldSSOValues> heldSSOValues_;
};
