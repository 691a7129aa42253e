#pragma once
// The skip-key manager of a run in which device management has none: it
// skips nothing. The skip handler always has a skip-key manager, so a missing
// management subsystem never leaves it without an answer.

#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"

class HXNullSkipKeyManager final : public MDMSkipKeyManagerProtocol {
public:
    bool paneSkippingIsRequired() const override { return false; }
    bool shouldSkipPane(PelwickSkipKey) const override { return false; }
};
