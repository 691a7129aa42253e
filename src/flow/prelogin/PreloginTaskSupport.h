#pragma once
// Small helpers the prelogin tasks share: the words their log lines are
// filled with, and the bounded wait for a group of requests.

#include "platform/dispatch/Clock.h"

#include <memory>
#include <string>

namespace platform {
class DispatchGroup;
}

namespace prelogin {

inline const char* word(bool value, const char* yes, const char* no) { return value ? yes : no; }
inline const char* yesNo(bool value) { return word(value, "YES", "NO"); }

// Waits until the group is empty or the bound of the process clock passed;
// false when the bound came first (logged by the caller).
bool waitForGroup(const std::shared_ptr<platform::DispatchGroup>& group, platform::Duration bound);

}  // namespace prelogin
