#pragma once
// One feature of express setup, as flow items list them in their express
// features and as the express-setup manager answers for them. An unsigned
// word.

#include <cstdint>
#include <string_view>

enum class ExpressSetupFeature : std::uint64_t {
    LocationServices = 1,
    DeviceAnalytics = 2,
    AppAnalytics = 3,
    CirrantAnalytics = 4,
    Murrin = 5,
    MurrinDataSharing = 6,
    Tempra = 7,
    Appearance = 8,
    Dravik = 9,
    Pursel = 10,
    AutoUpdate = 11,
};

// The name analytics records a feature under: the feature's own name, and
// "AppAnalytics" for any id outside 1 to 11.
std::string_view expressFeatureAnalyticsName(ExpressSetupFeature feature);
