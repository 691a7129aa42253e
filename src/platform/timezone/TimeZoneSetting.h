#pragma once
// Sets the machine's time zone on behalf of the person (the platform service
// does the privileged write). The reply comes once, on any thread: nothing on
// success, else the error.

#include "platform/foundation/Error.h"

#include <functional>
#include <optional>
#include <string>

namespace platform::timezone {

class TimeZoneSetting {
public:
    using Reply = std::function<void(std::optional<Error>)>;
    virtual ~TimeZoneSetting() = default;
    virtual void setTimeZone(const std::string& zone, Reply reply) = 0;
};

}  // namespace platform::timezone
