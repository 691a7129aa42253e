#pragma once
// The process's way to the cloud back end: the composition root installs
// the agent's back end for the target user once it is known; until then (and
// in a run without one) every operation answers the back end's failure at
// once, so a caller never waits on a back end that is not there.

#include "platform/cloudaccounts/CloudAccountBackEnd.h"

#include <memory>

namespace platform::cloudaccounts {

class CloudAccountServices {
public:
    static std::shared_ptr<CloudAccountBackEnd> backEnd();
    static void setBackEnd(std::shared_ptr<CloudAccountBackEnd> backEnd);
    // The failure every operation answers without a back end.
    static Error unavailableError();
};

}  // namespace platform::cloudaccounts
