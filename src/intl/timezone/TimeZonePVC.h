#pragma once
// The preference pane object of the time-zone pane's interface file: loads
// the date-and-time settings' time-zone part, after leaving the marker that
// part reads.

#include "intl/timezone/PrefViewController.h"

class TimeZonePVC : public PrefViewController {
public:
    std::string preferenceName() const override { return "DateAndTime/TimeZone"; }
    void awakeFromNib() override;
    // Passed on when the loaded pane takes it.
    void setTimeZoneAutomatic(bool automatic);
};
