#pragma once
// The maker of the installer's administrator account for a migration, one
// for the whole migration (the migration state keeps it). When the person
// chooses to migrate from another computer or a Windows PC on a machine the
// installer left an account on, it asks for that account's password, has
// the directory check it and the daemon make the account this computer's
// administrator, then keeps the uid and password for the migration host's
// credentials.
//
// The steps run one after another on a user-initiated global queue (the
// prompt on the main thread, the check and the daemon's call blocking the
// queue within their bounds); the completion runs exactly once on the thread
// of the step that ended the run, also when this object is gone by then. A
// failed step resets the object. The password is held as a Secret, in memory
// only, until reset().

#include "flow/neighbours/CreateQNUserProtocol.h"
#include "migration/entry/QNUserUtilities.h"
#include "platform/foundation/Secret.h"
#include "platform/localauth/AuthenticationContext.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class HXSAConnectionProtocol;

class CreateQNUser final : public CreateQNUserProtocol, public std::enable_shared_from_this<CreateQNUser> {
public:
    static constexpr const char* kMigrationErrorDomain = "CannotUseMachineToMigrateErrorDomain";
    using Completion = std::function<void(std::optional<platform::Error>)>;

    struct Dependencies {
        std::shared_ptr<HXSAConnectionProtocol> daemon;
        QNUserUtilities::PasswordPrompt prompt;
        // Whether the installer's account is on this machine.
        std::function<bool()> installerAccountExists;
        // Whether the installer's setup record exists.
        std::function<bool()> installerRecordExists;
    };

    explicit CreateQNUser(Dependencies dependencies);

    bool shouldRequestQNUserCredentials() override;
    void createQNUserWithCompletionBlock(Completion completion) override;
    void storeQNUserCredentialsToSwUserCredentialsInParentController(MigrationCredentialsHolder& parent) override;

    // Forgets the password and the uid; the account may be asked for again.
    void reset();
    // The migration's error for a step's error: 8 nothing made, 9 cancelled,
    // 7 wrong password, 0 anything else; the step's text is kept.
    static platform::Error convertToMigrationError(const platform::Error& error);

    bool qnUserCreated() const;
    std::uint32_t uid() const;
    bool holdsPassword() const;

private:
    void verifyAndCreate(std::optional<platform::Secret> password, Completion completion);
    void created(std::uint32_t uid, const Completion& completion);
    static void handleError(const std::weak_ptr<CreateQNUser>& weak, const platform::Error& error,
                            const Completion& completion);

    Dependencies dependencies_;
    mutable std::mutex mutex_;
    bool qnUserCreated_ = false;
    std::uint32_t uid_ = 0;
    std::optional<platform::Secret> password_;
    platform::localauth::AuthenticationContext laCtx_;
};
