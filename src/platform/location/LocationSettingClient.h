#pragma once
// The location setting of this machine: read from its file, switched through
// the platform services ("corvane.platform.Location"). Each switch is bounded
// by the client's time-out; a service that is missing, refuses or stays
// silent answers an error, exactly once, on the client's own queue.

#include "platform/location/LocationSetting.h"

#include <memory>
#include <string>

namespace platform::platformd {
class PlatformServiceClient;
}

namespace platform::location {

class LocationSettingClient : public LocationSetting {
public:
    // `busAddress` empty: the system bus.
    explicit LocationSettingClient(std::string busAddress = {});
    ~LocationSettingClient() override;

    bool enabled() const override;
    void setEnabled(bool enabled, Reply reply) override;

private:
    std::unique_ptr<platform::platformd::PlatformServiceClient> client_;
};

}  // namespace platform::location
