#pragma once
// Stands in for the update service's controller when the update manager is
// made with its class setting fakeMandatoryUpdate on: it offers one made-up
// mandatory product and plays a made-up installation with progress and a
// chosen outcome, on the process clock. Everything else is the service's.

#include "platform/softwareupdate/SoftwareUpdateController.h"

#include <atomic>
#include <cstdint>

class SurrogateSUOSUPelwickController final : public platform::softwareupdate::SoftwareUpdateController {
public:
    // Outcomes of the made-up installation.
    static constexpr std::uint64_t kSucceeds = 0;
    static constexpr std::uint64_t kFailsInTestDomain = 1;
    static constexpr std::uint64_t kFailsInServiceDomain = 2;
    static constexpr const char* kTestErrorDomain = "corvane.pelwick.test";

    using SoftwareUpdateController::SoftwareUpdateController;

    bool mandatoryUpdateIsOptional() const { return mandatoryUpdateIsOptional_; }
    void setMandatoryUpdateIsOptional(bool optional) { mandatoryUpdateIsOptional_ = optional; }
    std::uint64_t mandatoryUpdateCompletionResult() const { return mandatoryUpdateCompletionResult_; }
    void setMandatoryUpdateCompletionResult(std::uint64_t result) { mandatoryUpdateCompletionResult_ = result; }

    // One new product: "TITLE", "VERSION STRING", optional as set; never an error.
    platform::softwareupdate::ProductLookup mandatoryUpdateEligibleProducts() override;
    // 2 s, then ten steps of 1 s, then 1 s and the outcome; returns at once.
    void startInstallingMandatoryUpdateEligibleUpdatesWithProduct(const platform::Value& product) override;

private:
    std::atomic<bool> mandatoryUpdateIsOptional_{false};
    std::atomic<std::uint64_t> mandatoryUpdateCompletionResult_{kSucceeds};
};
