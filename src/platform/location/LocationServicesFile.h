#pragma once
// The machine-wide location setting as it is kept on disk,
// var/lib/arvenel/services/location.plist under the root:
//
//   "LocationServicesEnabled"  boolean: location services are on (absent: off)
//   "RefuseChanges"            boolean: the platform keeps the current state
//                              whatever it is asked (a machine whose location
//                              service will not switch)
//
// Anyone may read it (it holds no secret); only the platform services write
// it. A value of another type reads as absent. Reads are never cached, so they
// see every write.

#include "platform/foundation/Error.h"

#include <filesystem>

namespace platform::location {

class LocationServicesFile {
public:
    static std::filesystem::path filePath();

    static bool enabled();
    static bool refusesChanges();
    // Writes the setting, keeping the file's other keys.
    static bool setEnabled(bool enabled, Error* error = nullptr);
};

}  // namespace platform::location
