#pragma once
// The Bluetooth nearby-action advertiser: announces to nearby devices an
// action of a type at a rate once it is activated, until it is invalidated.
// An invalidated advertiser may be activated again.
//
// The stand-in announces nothing: it writes the rate, the type, each
// activation and each invalidation to the log ("platform.bluetooth",
// "nearby-action"). An activation fails when the machine's services file
//   var/lib/arvenel/services/nearby-action.plist
//   { "ActivationError": "text of the failure" }
// names one. The activation's completion runs on a global queue.

#include "platform/foundation/Error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

namespace platform::bluetooth {

class NearbyActionAdvertiser {
public:
    using Completion = std::function<void(std::optional<Error> error)>;

    virtual ~NearbyActionAdvertiser() = default;

    virtual void setAdvertiseRate(std::int64_t rate);
    virtual void setNearbyActionType(std::int64_t type);
    virtual void activate(Completion completion);
    virtual void invalidate();

    std::int64_t advertiseRate() const;
    std::int64_t nearbyActionType() const;
    bool isActive() const;

    static std::filesystem::path scriptPath();
    // The error domain of a scripted activation failure.
    static constexpr const char* kErrorDomain = "corvane.platform.bluetooth";

private:
    mutable std::mutex mutex_;
    std::int64_t rate_ = 0;
    std::int64_t type_ = 0;
    bool active_ = false;
};

}  // namespace platform::bluetooth
