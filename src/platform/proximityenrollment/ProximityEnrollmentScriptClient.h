#pragma once
// The machine's nearby-device enrollment script, asked of the platform
// services ("proximityEnrollmentScript" on "corvane.platform.Enrollment",
// platform/enrollment/EnrollmentBusNames.h), which read it from their own
// root-owned file. The call is asynchronous and bounded (kBound): a service
// that is absent, refuses or says nothing in time gives the defaults, once,
// with one log line.

#include "platform/dispatch/Clock.h"
#include "platform/log/Log.h"
#include "platform/proximityenrollment/ProximityEnrollmentScriptSource.h"

#include <chrono>
#include <memory>
#include <string>

namespace platform::platformd {
class PlatformServiceClient;
}

namespace platform::proximityenrollment {

class ProximityEnrollmentScriptClient final : public ProximityEnrollmentScriptSource {
public:
    static constexpr Duration kBound = std::chrono::minutes(2);

    // `busAddress` empty: the system bus.
    explicit ProximityEnrollmentScriptClient(std::string busAddress = {});
    ~ProximityEnrollmentScriptClient() override;

    void requestScript(std::function<void(ProximityEnrollmentScript)> reply) override;

private:
    std::unique_ptr<platformd::PlatformServiceClient> client_;
    log::Logger log_{"corvane.platform", "proximity-enrollment"};
};

}  // namespace platform::proximityenrollment
