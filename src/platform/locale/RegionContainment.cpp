/*
 * Looks a region code up in ICU's region data, climbs to a containing region and gives that one's
 * numeric code. A failure at any step ends as nullopt.
 */
#include "platform/locale/RegionContainment.h"

#include <unicode/region.h>

namespace platform::locale {

namespace {

// The region returned belongs to ICU and must not be deleted by the caller.
const icu::Region* regionFor(const std::string& code) {
    if (code.empty()) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Region* region = icu::Region::getInstance(code.c_str(), status);
    return U_SUCCESS(status) ? region : nullptr;
}

// Takes null so that a region without a container can be passed straight in.
std::optional<int> numericCode(const icu::Region* region) {
    if (!region) return std::nullopt;
    const int code = region->getNumericCode();
    if (code <= 0) return std::nullopt;
    return code;
}

}  // namespace

std::optional<int> RegionContainment::containingAreaCode(const std::string& code) {
    const icu::Region* region = regionFor(code);
    return region ? numericCode(region->getContainingRegion()) : std::nullopt;
}

std::optional<int> RegionContainment::continentCode(const std::string& code) {
    const icu::Region* region = regionFor(code);
    return region ? numericCode(region->getContainingRegion(URGN_CONTINENT)) : std::nullopt;
}

}  // namespace platform::locale
