#pragma once
// Whether the target user is offered the closing tour of new features: not
// for a new account, not when device management skips the showcase, not for
// a user first set up on 16.0.0 or later, and not once the tour was seen.
// Not cached: the tour's flow item and the showcase manager ask it anew.
// Any thread; a null skip-key manager skips nothing.

#include <optional>
#include <string>

class HXPerUserState;
class MDMSkipKeyManagerProtocol;

bool HXTargetUserGetsNewFeaturesUpsell(const HXPerUserState& perUserState,
                                       const MDMSkipKeyManagerProtocol* skipKeyManager);

// Whether a pane last seen in `lastSeenVersion` (dotted, may be absent) is
// older than `checkVersion` (exactly major.minor.patch). The minor and patch
// numbers are read together as one decimal number, so 15.10 counts as 15.1.
// A check version of another shape is a programming error (std::logic_error).
bool HXNewFeaturesVersionIsOlder(const std::optional<std::string>& lastSeenVersion, const std::string& checkVersion);
