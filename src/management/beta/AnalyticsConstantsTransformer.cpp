/*
 * Maps a whole-number status to a fixed text, with separate fallbacks for non-numbers and unlisted
 * numbers.
 */
#include "management/beta/AnalyticsConstantsTransformer.h"

#include "platform/foundation/WholeNumber.h"

#include <memory>

void AnalyticsConstantsTransformer::registerTransformer() {
    platform::ValueTransformerRegistry::setValueTransformer(std::make_shared<AnalyticsConstantsTransformer>(), kName);
}

platform::Value AnalyticsConstantsTransformer::transformedValue(const platform::Value& value) const {
    // Booleans are ruled out first, so that true cannot pass for status 1.
    auto status = value.isBool() ? std::nullopt : platform::wholeNumber(value);
    if (!status) return platform::Value("Unknown value to transform");
    // The cases must stay in step with BetaEnrollmentController::ReEnrollmentStatus: kDeclined, 2,
    // gives "Target declined".
    switch (*status) {
        case 1: return platform::Value("Target re-enrolled");
        case 2: return platform::Value("Target declined");
        case 3: return platform::Value("Target ineligible [Source not enrolled]");
        case 4: return platform::Value("Target ineligible [Already enrolled]");
        default: return platform::Value("Unknown");
    }
}
