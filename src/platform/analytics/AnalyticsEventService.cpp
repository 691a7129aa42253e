/*
 * Wraps an event name and its payload in a dictionary and appends it as one JSON line.
 */
#include "platform/analytics/AnalyticsEventService.h"

#include "platform/actions/JsonLineWriter.h"
#include "platform/fs/Root.h"

namespace platform::analytics {

std::filesystem::path AnalyticsEventService::path() { return fs::underRoot("/var/log/arvenel/analytics.jsonl"); }

bool AnalyticsEventService::send(const std::string& name, const Value& payload) {
    Dictionary event;
    event.emplace("name", Value(name));
    // Nested, not merged, so a "name" inside the payload cannot clash with the event's own.
    event.emplace("payload", payload);
    return actions::JsonLineWriter::append(path(), Value(std::move(event)));
}

}  // namespace platform::analytics
