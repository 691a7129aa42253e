#pragma once
// The device-management skip-key manager (management subsystem): whether
// management skips the pane of a skip key. Made in every run; answers
// synchronously from any thread.

#include "flow/engine/PelwickSkipKey.h"

class MDMSkipKeyManagerProtocol {
public:
    virtual ~MDMSkipKeyManagerProtocol() = default;
    // True when the effective set of skipped panes is not empty.
    virtual bool paneSkippingIsRequired() const = 0;
    // True when device management skips the pane of `key`.
    virtual bool shouldSkipPane(PelwickSkipKey key) const = 0;
};
