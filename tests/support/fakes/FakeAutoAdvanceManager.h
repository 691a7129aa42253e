#pragma once
// Auto-advance: on while `active`; cancelling turns it off.

#include "flow/neighbours/AutoAdvanceManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <atomic>

namespace fakes {

class FakeAutoAdvanceManager : public AutoAdvanceManagerProtocol, public Fake {
public:
    std::atomic<bool> active{false};
    int cancels() const { return static_cast<int>(calls.countOperation("cancelAutoAdvance")); }

    void cancelAutoAdvance() override {
        record("cancelAutoAdvance");
        active = false;
    }
    bool shouldAutoAdvance() const override { return active.load(); }
};

}  // namespace fakes
