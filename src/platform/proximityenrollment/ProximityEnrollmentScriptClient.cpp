/*
 * Fetches the script over the bus and turns either outcome, answer or failure, into a call of the
 * caller's callback. A failure yields a default script, which the caller cannot tell from an
 * answer that holds the defaults, so a waiting manager counts its script as known either way.
 */
#include "platform/proximityenrollment/ProximityEnrollmentScriptClient.h"

#include "platform/enrollment/EnrollmentBusNames.h"
#include "platform/services/platformd/client/PlatformServiceClient.h"

#include <fmt/format.h>

namespace platform::proximityenrollment {

ProximityEnrollmentScriptClient::ProximityEnrollmentScriptClient(std::string busAddress)
    : client_(std::make_unique<platformd::PlatformServiceClient>(enrollment::kEnrollmentInterfaceName,
                                                                 std::move(busAddress))) {}

ProximityEnrollmentScriptClient::~ProximityEnrollmentScriptClient() = default;

void ProximityEnrollmentScriptClient::requestScript(std::function<void(ProximityEnrollmentScript)> reply) {
    // Exactly one of the two handlers runs, by the call's bound at the latest.
    auto once = std::make_shared<std::function<void(ProximityEnrollmentScript)>>(std::move(reply));
    // Copied so that the failure handler does not need this object.
    const auto log = log_;
    // Both handlers share the callback through one pointer. An answer that is no dictionary still
    // goes through fromValue(), which gives the defaults.
    client_->call(
        enrollment::kProximityEnrollmentScriptMember, {}, {ipc::WireType::Object},
        [once](ipc::Arguments answer) { (*once)(ProximityEnrollmentScript::fromValue(std::get<Value>(answer.at(0)))); },
        [once, log](const Error& error) {
            log.write(log::Level::Error,
                      fmt::format("The nearby-device enrollment script could not be had: {}; using the defaults",
                                  error.description()));
            (*once)(ProximityEnrollmentScript{});
        },
        std::chrono::duration_cast<ipc::Timeout>(kBound));
}

}  // namespace platform::proximityenrollment
