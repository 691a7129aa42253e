/*
 * Plays the manager of the first account from two sources: values held in members under a mutex,
 * and answers looked up in the table by method name. The created user and the term of address live
 * in members and read back as last set. The name, password, pictures and the choice to create a
 * user come from the table. The managers handed in are only logged, not kept.
 */
#pragma once
// The first-account manager: `createdUser` is the account made so far
// (none until a test sets it); records what the state object gives it
// ("setCirrantManager", "setCloudConfigManager" or "setCloudConfigManager
// none", ...); "shouldCreateUser" answers from the table (default true); the
// chosen term of address is kept as given.

#include "flow/neighbours/LocalUserAccountManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <mutex>

namespace fakes {

class FakeLocalUserAccountManager : public LocalUserAccountManagerProtocol, public Fake {
public:
    void setCreatedUser(std::optional<CreatedUser> user) override {
        // The user may be set on the test's thread while the flow reads it on another, so setter
        // and getter take the same lock.
        std::lock_guard lock(mutex_);
        user_ = user;
    }

    void setCirrantManager(CirrantManagerProtocol* manager) override {
        // Only whether the pointer is null reaches the log; the pointer is neither stored nor
        // followed, so its lifetime does not matter here.
        record(manager ? "setCirrantManager" : "setCirrantManager none");
    }
    void setCloudConfigManager(CloudConfigurationManagerProtocol* manager) override {
        record(manager ? "setCloudConfigManager" : "setCloudConfigManager none");
    }
    void setMigrationStateManager(MigrationStateManagerProtocol* manager) override {
        record(manager ? "setMigrationStateManager" : "setMigrationStateManager none");
    }
    void setSetupStateManager(SetupStateManager* state) override {
        record(state ? "setSetupStateManager" : "setSetupStateManager none");
    }
    std::optional<CreatedUser> createdUser() const override {
        std::lock_guard lock(mutex_);
        return user_;
    }
    bool allowCorvaneIDLocalAccountPasswordReset() const override {
        return answerOf("allowCorvaneIDLocalAccountPasswordReset", false);
    }
    std::optional<platform::Data> contactsUserPictureData() const override {
        // An empty optional is the default, so a test that sets nothing sees an account without a
        // picture.
        return answerOf("contactsUserPictureData", std::optional<platform::Data>());
    }
    std::optional<std::string> contactsUserPictureSavePathExtension() const override {
        return answerOf("contactsUserPictureSavePathExtension", std::optional<std::string>());
    }
    std::optional<platform::Data> faceletData() const override {
        return answerOf("faceletData", std::optional<platform::Data>());
    }
    std::optional<std::string> faceletSavePathExtension() const override {
        return answerOf("faceletSavePathExtension", std::optional<std::string>());
    }
    platform::Value userChosenInflection() const override {
        std::lock_guard lock(mutex_);
        // Returns a copy made under the lock, so the caller can go on using it while another
        // thread sets a new value.
        return inflection_;
    }
    void setUserChosenInflection(platform::Value value) override {
        std::lock_guard lock(mutex_);
        inflection_ = std::move(value);
    }
    bool shouldCreateUser() const override { return answerOf("shouldCreateUser", true); }
    std::string userName() const override { return answerOf("userName", std::string()); }
    std::optional<platform::Secret> password() const override {
        return answerOf("password", std::optional<platform::Secret>());
    }
    // Records "setShouldCreateUser YES|NO"; shouldCreateUser answers it from then on.
    void setShouldCreateUser(bool create) override {
        record(std::string("setShouldCreateUser ") + (create ? "YES" : "NO"));
        // Writes the same key that shouldCreateUser reads, so this call replaces whatever answer
        // the test had put in the table.
        answers.set("shouldCreateUser", create);
    }
    void resetPasswordPolicyWithCompletion(std::function<void()> completion) override {
        respond("resetPasswordPolicyWithCompletion", std::move(completion));
    }

private:
    // Mutable because the const getters lock it too.
    mutable std::mutex mutex_;
    std::optional<CreatedUser> user_;
    platform::Value inflection_;
};

}  // namespace fakes
