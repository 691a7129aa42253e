#pragma once
// The machine-wide location setting as the program sees it: a read of what
// holds now, and a request to switch it (the platform service does the
// privileged write). The request's reply comes once, on any thread: the state
// location services are in afterwards, or the error that kept the request
// from being handled.

#include "platform/foundation/Error.h"

#include <functional>
#include <optional>

namespace platform::location {

class LocationSetting {
public:
    using Reply = std::function<void(std::optional<bool> enabledAfter, std::optional<Error> error)>;
    virtual ~LocationSetting() = default;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled, Reply reply) = 0;
};

}  // namespace platform::location
