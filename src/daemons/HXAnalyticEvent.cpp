/*
 * Pairs an event name with its payload and renders both as one line of text.
 */
#include "daemons/HXAnalyticEvent.h"

HXAnalyticEvent HXAnalyticEvent::eventWithName(std::string name, platform::Value payload) {
    HXAnalyticEvent event;
    event.name_ = std::move(name);
    event.payload_ = std::move(payload);
    return event;
}

std::string HXAnalyticEvent::description() const { return name_ + " " + payload_.description(); }
