/*
 * Turns a trace call into a named event with at most one payload entry, writes it to the log and
 * passes it to the sender fixed at construction. Nothing is queued or stored, so the sender has
 * run on the caller's thread by the time the trace returns.
 */
#include "daemons/AnalyticsManager.h"

#include "app/panes/HXLogManager.h"
#include "platform/analytics/AnalyticsEventService.h"
#include "platform/foundation/ValueTransformer.h"

#include <utility>

using platform::Value;

AnalyticsManager& AnalyticsManager::sharedManager() {
    // Never destroyed: callers on other threads may trace until the process ends.
    static auto* const shared = new AnalyticsManager();
    return *shared;
}

AnalyticsManager::AnalyticsManager(Sender send)
    : send_(send ? std::move(send) : Sender(&platform::analytics::AnalyticsEventService::send)) {}

void AnalyticsManager::traceBetaReEnrollmentStatus(std::uint64_t status) {
    Value payload = Value::dictionary();
    if (auto transformer = platform::ValueTransformerRegistry::valueTransformerForName(kStatusTransformerName)) {
        Value text = transformer->transformedValue(Value(status));
        // A transformer may yield something other than text. The key is then left out, and the
        // event goes out with an empty payload.
        if (text.stringValue()) payload["BetaReEnrollmentFeature"] = std::move(text);
    }
    sendEvent(kBetaReEnrollmentEvent, payload);
}

void AnalyticsManager::traceWasInitiatedFromSWNotification(bool initiated) {
    sendEvent(kProximityTriggerEvent, Value::dictionary({{"Action", initiated}}));
}

void AnalyticsManager::sendEvent(const std::string& name, const Value& payload) {
    HXLOGF_AT("-[AnalyticsManager sendEvent:withPayload:]", "Collecting analytics for {} : {}", name,
              payload.description());
    send_(name, payload);
}
