#pragma once
// Where the nearby-device enrollment manager gets its script: the machine's
// is served by the platform services (ProximityEnrollmentScriptClient), so
// the setup program never opens the services' file itself; tests give one
// that answers when they say.

#include "platform/proximityenrollment/ProximityEnrollmentScript.h"

#include <functional>

namespace platform::proximityenrollment {

class ProximityEnrollmentScriptSource {
public:
    virtual ~ProximityEnrollmentScriptSource() = default;
    // Asks for the script; returns at once. `reply` runs at most once, on
    // any thread: with the script, or with the defaults when the source
    // cannot tell. A source may never answer: its caller bounds the wait.
    virtual void requestScript(std::function<void(ProximityEnrollmentScript)> reply) = 0;
};

}  // namespace platform::proximityenrollment
