#pragma once
// Device management's skip keys: skips exactly the keys in `skipped`
// (its table), records every key asked.

#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <mutex>
#include <set>
#include <vector>

namespace fakes {

class FakeMDMSkipKeyManager : public MDMSkipKeyManagerProtocol, public Fake {
public:
    // Set before use.
    std::set<PelwickSkipKey> skipped;

    // The keys asked, in order.
    std::vector<PelwickSkipKey> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    bool paneSkippingIsRequired() const override { return !skipped.empty(); }
    bool shouldSkipPane(PelwickSkipKey key) const override {
        std::lock_guard lock(mutex_);
        asked_.push_back(key);
        return skipped.count(key) > 0;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<PelwickSkipKey> asked_;
};

}  // namespace fakes
