/*
 * Derives a link's status symbol and speed text from its active flag and sampled speed.
 */
#include "migration/progress/ConnectionDetail.h"

#include "migration/progress/ProgressStrings.h"

#include <cmath>

platform::ui::Image ConnectionDetail::connectionIcon() const {
    // Tested first, so an active link counts as available even at speed 0.
    if (fastest_) return platform::ui::Image::symbol(kAvailableImage, "●");
    if (speedRaw_ > 0) return platform::ui::Image::symbol(kPartiallyAvailableImage, "●");
    return platform::ui::Image::symbol(kUnavailableImage, "●");
}

std::string ConnectionDetail::subTitleString() const {
    // Written as a negation so that NaN also gives an empty text.
    if (!(speedRaw_ > 0)) return {};
    // Rounded up to a whole number, written without grouping.
    const auto speed = static_cast<long long>(std::ceil(speedRaw_));
    return ProgressStrings::formatted("CONN_DETS_SHEET_CONNECTION_SAMPLING_SPEED_DESCRIPTION", {std::to_string(speed)});
}
