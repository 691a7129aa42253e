#pragma once
// What the eligibility rules share: the cached questions about the target
// user, the setup user's password, and a few small helpers. Any thread; the
// questions block their caller while they wait.

#include "platform/foundation/Secret.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

class HXSAConnectionProtocol;
class HXUAProtocol;

// Whether the target user is an administrator: the agent is asked once per
// process; every later call answers the first answer, whatever agent it is
// given. Without an agent nobody is asked: the stored answer, else NO, and
// the first call with an agent still decides.
bool HXTargetUserIsAdmin(const std::shared_ptr<HXUAProtocol>& userAgent);
// The same pattern for the user's skip-setup setting.
bool HXTargetUserHasSkipDrummetSet(const std::shared_ptr<HXUAProtocol>& userAgent);

// The setup user's password, from the daemon, waiting at most 300 seconds;
// nothing when none came back or without a daemon. The password is never
// logged.
std::optional<platform::Secret> getDrummetPassword(const std::shared_ptr<HXSAConnectionProtocol>& daemon);

// Its argument, unchanged.
template <typename T>
T HXIdentityObject(T object) {
    return object;
}

// The model prefix of the maker's professional all-in-one desktop.
inline constexpr std::string_view kHXProAllInOneModelPrefix = "CorvaneStudioPro";

// YES when the computer's model name begins with kHXProAllInOneModelPrefix.
bool HXIsProAllInOneModel();
