#pragma once
// Holder of the automatic-time-zone flag (language-and-region subsystem),
// which starts false; made in every run.

class DateAndTimeManagerProtocol {
public:
    virtual ~DateAndTimeManagerProtocol() = default;
    virtual bool automaticTimeZoneEnabled() const = 0;
    virtual void setAutomaticTimeZoneEnabled(bool enabled) = 0;
};
