/*
 * Offers one fixed product and plays its installation to the delegate: a begin call, ten progress
 * steps and at most one closing call. The whole run is scheduled up front on a serial queue made
 * for it, so its blocks run one at a time in order of their delays.
 */
#include "management/softwareupdate/SurrogateSUOSUPelwickController.h"

#include "platform/dispatch/DispatchQueue.h"

#include <fmt/format.h>

namespace su = platform::softwareupdate;

su::ProductLookup SurrogateSUOSUPelwickController::mandatoryUpdateEligibleProducts() {
    platform::Value product = platform::Value::dictionary({
        {su::kProductMandatoryUpdateOptional, mandatoryUpdateIsOptional()},
        {su::kProductTitle, "TITLE"},
        {su::kProductVersionString, "VERSION STRING"},
    });
    return {{std::move(product)}, std::nullopt};
}

void SurrogateSUOSUPelwickController::startInstallingMandatoryUpdateEligibleUpdatesWithProduct(
    const platform::Value& product) {
    constexpr std::int64_t kSteps = 10;
    auto queue = platform::DispatchQueue::makeSerial("corvane.arvenel.surrogateInstall", platform::QoS::UserInitiated);
    auto progress = std::make_shared<su::InstallProgress>(kSteps, "INITIAL PROGRESS DESCRIPTION");
    const su::Products products{product};
    // The delegate and the outcome are read once here, and the blocks capture these copies rather
    // than `this`. Changing the outcome during a run therefore affects only the next one.
    auto listener = delegate();
    const std::uint64_t outcome = mandatoryUpdateCompletionResult();
    queue->asyncAfter(std::chrono::seconds(2), [listener, products, progress] {
        if (listener) listener->installDidBeginForUpdates(products, progress);
    });
    for (std::int64_t step = 1; step <= kSteps; ++step) {
        // Step 1 falls at 2 + 1 = 3 s and step 10 at 12 s, which leaves the closing block at 3 +
        // 10 = 13 s behind the last progress change.
        queue->asyncAfter(std::chrono::seconds(2 + step), [progress, step] {
            progress->advance(step, fmt::format("PROGRESS DESCRIPTION {}", step));
        });
    }
    queue->asyncAfter(std::chrono::seconds(3 + kSteps), [listener, products, outcome] {
        if (!listener) return;
        switch (outcome) {
        case kSucceeds: listener->installDidFinishSuccessfullyForUpdates(products); break;
        case kFailsInTestDomain: listener->installDidFinishWithErrorForUpdates({kTestErrorDomain, 0}, products); break;
        case kFailsInServiceDomain: listener->installDidFinishWithErrorForUpdates({su::kErrorDomain, 0}, products); break;
        default: break;  // no outcome: the progress stays full
        }
    });
}
