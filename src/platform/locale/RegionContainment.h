#pragma once
// Where a region lies in the UN M.49 hierarchy, through ICU's region data:
// the numeric code of the area that directly contains it (Western Europe,
// 155) and of its continent (Europe, 150).

#include <optional>
#include <string>

namespace platform::locale {

class RegionContainment {
public:
    // Nothing for a code ICU does not know or a region without a container.
    static std::optional<int> containingAreaCode(const std::string& region);
    static std::optional<int> continentCode(const std::string& region);
};

}  // namespace platform::locale
