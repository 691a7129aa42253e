#pragma once
// One feature of express setup, as flow items list them in their express
// features and as the express-setup manager answers for them. An unsigned
// word.

#include <cstdint>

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
