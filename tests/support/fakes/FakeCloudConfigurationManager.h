#pragma once
// The enrollment configuration: records the modes and the gathering;
// "isManaged", "userCreationType" and
// "shouldCreatePlatformSSOUser" answer from the table (default false, 0, false);
// so do the two disk-encryption flags and "region" (default none), and the escrow redirect answers
// `escrowMode`, `escrowLocation` and `escrowError` at once.

#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <fmt/format.h>

namespace fakes {

class FakeCloudConfigurationManager : public CloudConfigurationManagerProtocol, public Fake {
public:
    void setInForcedEnrollmentMode(bool forced) override { record("setInForcedEnrollmentMode " + flag(forced)); }
    void setInMDMMigrationMode(bool migration) override { record("setInMDMMigrationMode " + flag(migration)); }
    void gatherActivationInfo(bool perUserRun) override { record("gatherActivationInfo " + flag(perUserRun)); }
    bool isManaged() const override { return answerOf("isManaged", false); }
    int userCreationType() const override { return answerOf("userCreationType", 0); }
    bool shouldCreatePlatformSSOUser() const override { return answerOf("shouldCreatePlatformSSOUser", false); }
    bool shouldForceFDEForZelt() const override { return answerOf("shouldForceFDEForZelt", false); }
    bool shouldShowFDERecoveryKey() const override { return answerOf("shouldShowFDERecoveryKey", false); }
    void getFDEEscrowRedirectInformationWithCompletion(EscrowRedirectReply reply) override {
        record("getFDEEscrowRedirectInformationWithCompletion");
        reply(escrowMode, escrowLocation, escrowError);
    }

    std::optional<std::string> region() const override { return answerOf("region", std::optional<std::string>()); }

    std::uint64_t escrowMode = 0;
    std::optional<std::string> escrowLocation;
    std::optional<platform::Error> escrowError;
};

}  // namespace fakes
