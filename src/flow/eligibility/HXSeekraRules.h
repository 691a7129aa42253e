#pragma once
// Device locating and the anti-theft lock notice: the locating state comes
// from the system-administration daemon at every call (nothing is cached), and
// decides whether the notice is shown that the computer is tied to another
// cloud account. Any thread; each call blocks while it waits for the daemon.
//
// The daemon is the state object's connection; without a state object the
// caller gives it. Without a daemon locating counts as off.

#include <memory>
#include <optional>
#include <string>

class HXSAConnectionProtocol;
class HXUAProtocol;
class SetupStateManager;

// The account the locating service is tied to, or nothing; sets the cloud
// state's locating account name when a state object is given, and `enabled`
// when given. `setupStateManager` may be null.
std::optional<std::string> HXFetchSeekraState(SetupStateManager* setupStateManager,
                                              const std::shared_ptr<HXSAConnectionProtocol>& daemon,
                                              bool* enabled = nullptr);
bool HXSeekraIsEnabled(SetupStateManager* setupStateManager, const std::shared_ptr<HXSAConnectionProtocol>& daemon);
bool HXTargetUserGetsSeekraUpsell(const std::shared_ptr<HXUAProtocol>& userAgent, SetupStateManager* setupStateManager,
                                  const std::shared_ptr<HXSAConnectionProtocol>& daemon);
bool HXShouldShowSeekraTetherlockNotice(SetupStateManager* setupStateManager,
                                        const std::shared_ptr<HXUAProtocol>& userAgent,
                                        const std::shared_ptr<HXSAConnectionProtocol>& daemon);
