#pragma once
// The protocol from which the feature managers' protocols derive; a pane holds
// its manager under this type. Its only member is optional: a manager that
// collects settings applies them when asked.

#include "platform/foundation/Error.h"

#include <optional>

class PelwickManager {
public:
    virtual ~PelwickManager() = default;

    // Whether the manager implements applySettings().
    virtual bool respondsToApplySettings() const { return false; }
    // Applies what the manager collected: true, or false with `error` set.
    virtual bool applySettings(std::optional<platform::Error>& /*error*/) { return true; }
};
