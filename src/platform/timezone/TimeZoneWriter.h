#pragma once
// Makes a zone the machine's: "etc/timezone" under the root holds its name
// and "etc/localtime" becomes a link to its compiled file, each replaced
// atomically (a crash leaves the old setting or the new one). The zone must
// already be known to exist.

#include "platform/foundation/Error.h"

#include <filesystem>
#include <string>

namespace platform::timezone {

class TimeZoneWriter {
public:
    static bool write(const std::string& zone, const std::filesystem::path& zoneFile, Error* error = nullptr);
};

}  // namespace platform::timezone
