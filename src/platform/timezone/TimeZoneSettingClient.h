#pragma once
// The time-zone setting through the platform services
// ("corvane.platform.TimeZone"). Each call is bounded; a service that is
// missing, refuses or stays silent answers an error, exactly once, on the
// client's own queue.

#include "platform/timezone/TimeZoneSetting.h"

#include <memory>
#include <string>

namespace platform::platformd {
class PlatformServiceClient;
}

namespace platform::timezone {

class TimeZoneSettingClient : public TimeZoneSetting {
public:
    // `busAddress` empty: the system bus.
    explicit TimeZoneSettingClient(std::string busAddress = {});
    ~TimeZoneSettingClient() override;

    void setTimeZone(const std::string& zone, Reply reply) override;

private:
    std::unique_ptr<platform::platformd::PlatformServiceClient> client_;
};

}  // namespace platform::timezone
