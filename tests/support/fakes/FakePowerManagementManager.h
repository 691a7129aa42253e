#pragma once
// Sleep assertions: records each acquire (with its name) and release.

#include "flow/neighbours/PowerManagementManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <fmt/format.h>

namespace fakes {

class FakePowerManagementManager : public PowerManagementManagerProtocol, public Fake {
public:
    void acquireSystemAndDisplaySleepAssertionsForName(std::string_view name) override {
        record(fmt::format("acquireSystemAndDisplaySleepAssertionsForName {}", name));
    }
    void releaseSystemAndDisplaySleepAssertions() override { record("releaseSystemAndDisplaySleepAssertions"); }
};

}  // namespace fakes
