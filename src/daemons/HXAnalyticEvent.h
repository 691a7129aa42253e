#pragma once
// A small value of an analytics event: a name and a payload. Nothing in the
// program uses it; it is kept for what the analytics facility may hand out.

#include "platform/foundation/Value.h"

#include <string>

class HXAnalyticEvent {
public:
    static HXAnalyticEvent eventWithName(std::string name, platform::Value payload);

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const platform::Value& payload() const { return payload_; }
    void setPayload(platform::Value payload) { payload_ = std::move(payload); }

    // The name and the payload joined as "<name> <payload>".
    std::string description() const;

private:
    std::string name_;
    platform::Value payload_;
};
