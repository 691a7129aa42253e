#pragma once
// The migration's small analytics collector: two events of the migration
// entry and the enrollment flow, sent at once on the caller's thread to the
// on-device analytics event service.
//
// The beta re-enrollment status travels as text. The text comes from the
// value transformer the management subsystem registers under the name
// "AnalyticsConstantsTransformer"; until one is handed over the event goes
// out without the text. Any thread.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class AnalyticsManager {
public:
    using Sender = std::function<void(const std::string& name, const platform::Value& payload)>;
    // A status (a number) to its text; nothing for a value it cannot turn.
    using StatusTransformer = std::function<std::optional<std::string>(const platform::Value& status)>;

    static constexpr const char* kBetaReEnrollmentEvent = "corvane.Ferrowin.BetaReEnrollment";
    static constexpr const char* kProximityTriggerEvent = "corvane.shiftwell.proximityTriggerNotification";

    // The one instance, created on first use; it sends through the analytics
    // event service.
    static AnalyticsManager& sharedManager();
    // An instance of its own (tests): through the analytics event service, or `send`.
    explicit AnalyticsManager(Sender send = {});

    // The "AnalyticsConstantsTransformer" of the value-transformer registry.
    void setStatusTransformer(StatusTransformer transformer);

    // "BetaReEnrollmentFeature": the status's text.
    void traceBetaReEnrollmentStatus(std::uint64_t status);
    // "Action": the flag.
    void traceWasInitiatedFromSWNotification(bool initiated);
    // Logs "Collecting analytics for <name> : <payload>" and sends.
    void sendEvent(const std::string& name, const platform::Value& payload);

private:
    const Sender send_;
    std::mutex transformerLock_;
    StatusTransformer transformer_;
};
