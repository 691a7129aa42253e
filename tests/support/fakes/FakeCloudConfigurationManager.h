#pragma once
// The enrollment configuration: records the modes and the gathering;
// "isManaged" answers from the table (default false).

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
};

}  // namespace fakes
