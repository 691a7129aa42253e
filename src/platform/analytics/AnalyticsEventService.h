#pragma once
// The on-device analytics event service stand-in: each event sent is appended
// as one JSON object to var/log/arvenel/analytics.jsonl under the root:
//
//   {"name": <event name>, "payload": <payload>}
//
// (values as JsonLineWriter maps them; data payloads only give their length).
// Sending never fails the caller: an event that cannot be written is dropped,
// as the service drops events it cannot take. Any thread.

#include "platform/foundation/Value.h"

#include <filesystem>
#include <string>

namespace platform::analytics {

class AnalyticsEventService {
public:
    static std::filesystem::path path();

    // Answers whether the event was written (for tests; callers ignore it).
    static bool send(const std::string& name, const Value& payload);
};

}  // namespace platform::analytics
