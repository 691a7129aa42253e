#pragma once
// Holds, for the whole run, whether the time zone is set automatically; the
// location-services choice and express setup write it, the time-zone item
// reads it. Nothing to apply. Any thread.

#include "app/panes/PelwickManager.h"
#include "flow/neighbours/DateAndTimeManagerProtocol.h"

#include <atomic>
#include <optional>
#include <string>

class DateAndTimeManager : public DateAndTimeManagerProtocol, public PelwickManager {
public:
    bool automaticTimeZoneEnabled() const override { return setTimezoneAutomatically_.load(); }
    void setAutomaticTimeZoneEnabled(bool enabled) override { setTimezoneAutomatically_.store(enabled); }
    // Nothing sets it.
    std::optional<std::string> serverClosestToCurrentTimeZone() const { return std::nullopt; }

    bool respondsToApplySettings() const override { return true; }
    bool applySettings(std::optional<platform::Error>&) override { return true; }

private:
    std::atomic<bool> setTimezoneAutomatically_{false};
};
