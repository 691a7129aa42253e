#include "intl/timezone/TimeZonePVC.h"

#include "intl/timezone/TimeZoneMarker.h"
#include "platform/fs/Root.h"

void TimeZonePVC::awakeFromNib() {
    // What became of the marker is not looked at: the pane works without it.
    TimeZoneMarker::create(platform::fs::underRoot(TimeZoneMarker::kPath));
    PrefViewController::awakeFromNib();
}

void TimeZonePVC::setTimeZoneAutomatic(bool automatic) {
    if (layoutObject() && layoutObject()->respondsToSetTimeZoneAutomatic()) layoutObject()->setTimeZoneAutomatic(automatic);
}
