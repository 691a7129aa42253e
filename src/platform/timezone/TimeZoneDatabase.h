#pragma once
// The time zones of the tz database the machine carries: the list people
// choose from (tzdata's zone1970.tab, one zone per line with its countries,
// coordinates and comment) and the compiled zone files beside it. A zone
// exists when its name is a well-formed tz name and its compiled file is a
// TZif file; names that could leave the zone folder never exist.
//
// A loaded database does not change and may be used from any thread.

#include <filesystem>
#include <string>
#include <vector>

namespace platform::timezone {

struct TimeZoneEntry {
    std::string name;          // "Europe/Paris"
    std::string city;          // "Paris": the last part, '_' read as a space
    std::string countryCodes;  // "FR", or "AE,OM" for a zone of several
    std::string comment;
};

class TimeZoneDatabase {
public:
    static constexpr const char* kSystemZoneFolder = "/usr/share/zoneinfo";

    // The zones of `zoneFolder`/zone1970.tab (empty when it cannot be read).
    static TimeZoneDatabase load(std::filesystem::path zoneFolder = kSystemZoneFolder);
    // The database of the machine, read once.
    static const TimeZoneDatabase& system();

    const std::vector<TimeZoneEntry>& zones() const { return zones_; }
    const std::filesystem::path& zoneFolder() const { return zoneFolder_; }

    // Letters, digits, '_', '-', '+', parts joined by '/', none empty or
    // starting with '.', at most 255 bytes.
    static bool isWellFormedName(const std::string& name);
    bool exists(const std::string& name) const;
    // The compiled file of a zone that exists.
    std::filesystem::path zoneFile(const std::string& name) const { return zoneFolder_ / name; }

    // The zones whose city starts with `text` (any case), then those whose
    // city or name contains it, each group in the list's order.
    std::vector<TimeZoneEntry> matching(const std::string& text) const;

private:
    std::filesystem::path zoneFolder_;
    std::vector<TimeZoneEntry> zones_;
};

}  // namespace platform::timezone
