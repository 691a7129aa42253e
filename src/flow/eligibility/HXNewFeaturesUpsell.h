#pragma once
// Whether the target user is offered the closing tour of new features: not
// for a new account, not when device management skips the showcase, not for
// a user first set up on 16.0.0 or later, and not once the tour was seen.
// Not cached: the tour's flow item and the showcase manager ask it anew.
// Any thread; a null skip-key manager skips nothing.

class HXPerUserState;
class MDMSkipKeyManagerProtocol;

bool HXTargetUserGetsNewFeaturesUpsell(const HXPerUserState& perUserState,
                                       const MDMSkipKeyManagerProtocol* skipKeyManager);
