/*
 * Keeps the time-zone setting as one in-memory flag: the setter records the call and then stores
 * the value, the getter reads it back without a record, and the answer table is not consulted.
 */
#pragma once
// The automatic-time-zone flag, kept as set (starts false).

#include "flow/neighbours/DateAndTimeManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <fmt/format.h>

#include <atomic>

namespace fakes {

class FakeDateAndTimeManager : public DateAndTimeManagerProtocol, public Fake {
public:
    bool automaticTimeZoneEnabled() const override { return enabled_.load(); }
    void setAutomaticTimeZoneEnabled(bool enabled) override {
        record("setAutomaticTimeZoneEnabled " + flag(enabled));
        enabled_ = enabled;
    }

private:
    std::atomic<bool> enabled_{false};
};

}  // namespace fakes
