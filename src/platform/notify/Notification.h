#pragma once
// One notification of the in-process notification centre: a name, the object
// that posted it (compared by address only, never dereferenced) and optional
// user information.

#include "platform/foundation/Value.h"

#include <string>

namespace platform {

struct Notification {
    std::string name;
    const void* sender = nullptr;
    Value userInfo;
};

}  // namespace platform
