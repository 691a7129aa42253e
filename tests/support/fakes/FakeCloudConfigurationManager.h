#pragma once
// The enrollment configuration: records the modes and the gathering;
// "isManaged", "userCreationType" and
// "shouldCreatePlatformSSOUser" and "is403FlowUsed" answer from the table (default false, 0, false);
// so do the two disk-encryption flags, "shouldAutoAdvance", "region" and "language" (default
// none), "isAllowedToSkipNetworkSetup" (default true, as without management),
// "shouldDoManagedMigration", "vornelAdminAccountCreated", the preset login values and their
// lock; the escrow redirect answers `escrowMode`, `escrowLocation` and `escrowError` at once;
// the configuration is known for the first pane at once unless held.
// The login setters and the single-sign-on context are kept and recorded (a password as
// "****"); the credential step records its call and answers "migrateSSOCredentials" (false).

#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <fmt/format.h>

namespace fakes {

class FakeCloudConfigurationManager : public CloudConfigurationManagerProtocol, public Fake {
public:
    void setInForcedEnrollmentMode(bool forced) override { record("setInForcedEnrollmentMode " + flag(forced)); }
    void setInMDMMigrationMode(bool migration) override { record("setInMDMMigrationMode " + flag(migration)); }
    void gatherActivationInfo(bool perUserRun) override { record("gatherActivationInfo " + flag(perUserRun)); }
    bool inForcedEnrollmentMode() const override { return answerOf("inForcedEnrollmentMode", false); }
    bool inMDMMigrationMode() const override { return answerOf("inMDMMigrationMode", false); }
    // The remote-management phases: the phase set is recorded; a phase's
    // pane runs / allows Back as "flowItemNeedsToRunForPhase <n>" /
    // "flowItemAllowsNavigatingBackForPhase <n>" say (default false / true).
    void setCurrentViewControllerPhase(CloudConfigurationWelcomePhase phase) override {
        record(fmt::format("setCurrentViewControllerPhase {}", static_cast<int>(phase)));
    }
    bool flowItemAllowsNavigatingBackForPhase(CloudConfigurationWelcomePhase phase) const override {
        return answerOf(fmt::format("flowItemAllowsNavigatingBackForPhase {}", static_cast<int>(phase)), true);
    }
    bool flowItemNeedsToRunForPhase(CloudConfigurationWelcomePhase phase) const override {
        return answerOf(fmt::format("flowItemNeedsToRunForPhase {}", static_cast<int>(phase)), false);
    }
    bool isManaged() const override { return answerOf("isManaged", false); }
    int userCreationType() const override { return answerOf("userCreationType", 0); }
    bool shouldCreatePlatformSSOUser() const override { return answerOf("shouldCreatePlatformSSOUser", false); }
    bool is403FlowUsed() const override { return answerOf("is403FlowUsed", false); }
    bool shouldForceFDEForZelt() const override { return answerOf("shouldForceFDEForZelt", false); }
    bool shouldShowFDERecoveryKey() const override { return answerOf("shouldShowFDERecoveryKey", false); }
    void getFDEEscrowRedirectInformationWithCompletion(EscrowRedirectReply reply) override {
        record("getFDEEscrowRedirectInformationWithCompletion");
        reply(escrowMode, escrowLocation, escrowError);
    }

    std::optional<std::string> region() const override { return answerOf("region", std::optional<std::string>()); }
    std::optional<std::string> language() const override {
        return answerOf("language", std::optional<std::string>());
    }
    bool shouldAutoAdvance() const override { return answerOf("shouldAutoAdvance", false); }
    bool isAllowedToSkipNetworkSetup() const override { return answerOf("isAllowedToSkipNetworkSetup", true); }
    bool shouldDoManagedMigration() const override { return answerOf("shouldDoManagedMigration", false); }
    // Recorded; known at once unless the test holds replies.
    void whenConfigurationKnownForFirstPane(std::function<void()> known) override {
        respond("whenConfigurationKnownForFirstPane", std::move(known));
    }
    bool vornelAdminAccountCreated() const override { return answerOf("vornelAdminAccountCreated", false); }

    std::optional<std::string> loginUsername() const override {
        return username ? username : answerOf("loginUsername", std::optional<std::string>());
    }
    void setLoginUsername(std::optional<std::string> value) override {
        record("setLoginUsername " + value.value_or("nil"));
        username = std::move(value);
    }
    std::optional<platform::Secret> loginPassword() const override {
        return password ? password : answerOf("loginPassword", std::optional<platform::Secret>());
    }
    void setLoginPassword(std::optional<platform::Secret> value) override {
        record(std::string("setLoginPassword ") + (value ? "****" : "nil"));
        password = std::move(value);
    }
    std::optional<std::string> loginFullname() const override {
        return fullname ? fullname : answerOf("loginFullname", std::optional<std::string>());
    }
    void setLoginFullname(std::optional<std::string> value) override {
        record("setLoginFullname " + value.value_or("nil"));
        fullname = std::move(value);
    }
    bool lockCloudConfigProvidedValuesForLocalAccount() const override {
        return lock ? *lock : answerOf("lockCloudConfigProvidedValuesForLocalAccount", false);
    }
    void setLockCloudConfigProvidedValuesForLocalAccount(bool value) override {
        record("setLockCloudConfigProvidedValuesForLocalAccount " + flag(value));
        lock = value;
    }
    PlatformSSOContext platformSSOContext() const override { return ssoContext; }
    void setPlatformSSOContext(PlatformSSOContext context) override {
        record(context ? "setPlatformSSOContext" : "setPlatformSSOContext nil");
        ssoContext = std::move(context);
    }
    void migrateSSOCredentialsWithCompletionHandler(std::function<void(bool)> completion) override {
        record("migrateSSOCredentialsWithCompletionHandler");
        completion(answerOf("migrateSSOCredentials", false));
    }

    std::optional<std::string> username;
    std::optional<platform::Secret> password;
    std::optional<std::string> fullname;
    std::optional<bool> lock;
    PlatformSSOContext ssoContext;

    std::uint64_t escrowMode = 0;
    std::optional<std::string> escrowLocation;
    std::optional<platform::Error> escrowError;
};

}  // namespace fakes
