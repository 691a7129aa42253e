#include "flow/flo/FirstLoginOptimizationProgress.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A time that is not a number or below zero counts as none.
double seconds(double value) { return std::isnan(value) ? 0 : std::max(value, 0.0); }

}  // namespace

FirstLoginOptimizationProgress FirstLoginOptimizationProgress::countdownTick(double remaining, double allotted) {
    const double total = seconds(allotted);
    const double left = std::min(std::max(seconds(remaining) - 1, 0.0), total);
    return {left, total > 0 ? 1 - left / total : 1.0};
}

int FirstLoginOptimizationProgress::slideSteps(double remaining) {
    const double steps = std::floor(seconds(remaining) / kSecondsPerSlideStep);
    // The time comes from another process: keep the count within an int.
    return static_cast<int>(std::min(steps, static_cast<double>(std::numeric_limits<int>::max() - 1)));
}

FirstLoginOptimizationProgress FirstLoginOptimizationProgress::slideStep(int i, int steps, double startRemaining,
                                                                         double startValue) {
    const double fraction = steps > 0 ? std::clamp(static_cast<double>(i) / steps, 0.0, 1.0) : 1.0;
    const double value = std::clamp(std::isnan(startValue) ? 0 : startValue, 0.0, 1.0);
    return {seconds(startRemaining) * (1 - fraction), value + fraction * (1 - value)};
}
