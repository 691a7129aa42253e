#pragma once
// Express payment cards (opt-ins subsystem), made lazily on first use.

#include <memory>

class PelwickViewController;

class ExpressCorvanePayManagerProtocol {
public:
    virtual ~ExpressCorvanePayManagerProtocol() = default;
    // The payment-card pane for express setup, or nullptr.
    virtual std::shared_ptr<PelwickViewController> getAppropriateViewController() = 0;
};
