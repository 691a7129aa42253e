#pragma once
// The migration's small analytics collector: two events of the migration
// entry and the enrollment flow, sent at once on the caller's thread to the
// on-device analytics event service.
//
// The beta re-enrollment status travels as text. The text comes from the
// value transformer the management subsystem registers under the name
// "AnalyticsConstantsTransformer" (platform::ValueTransformerRegistry),
// looked up at each trace; without one the event goes out without the text.
// Any thread.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class AnalyticsManager {
public:
    using Sender = std::function<void(const std::string& name, const platform::Value& payload)>;

    static constexpr const char* kBetaReEnrollmentEvent = "corvane.Ferrowin.BetaReEnrollment";
    static constexpr const char* kProximityTriggerEvent = "corvane.shiftwell.proximityTriggerNotification";
    static constexpr const char* kStatusTransformerName = "AnalyticsConstantsTransformer";

    // The one instance, created on first use; it sends through the analytics
    // event service.
    static AnalyticsManager& sharedManager();
    // An instance of its own (tests): through the analytics event service, or `send`.
    explicit AnalyticsManager(Sender send = {});

    // "BetaReEnrollmentFeature": the status's text.
    void traceBetaReEnrollmentStatus(std::uint64_t status);
    // "Action": the flag.
    void traceWasInitiatedFromSWNotification(bool initiated);
    // Logs "Collecting analytics for <name> : <payload>" and sends.
    void sendEvent(const std::string& name, const platform::Value& payload);

private:
    const Sender send_;
};
