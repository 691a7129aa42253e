#pragma once
// The marker the date-and-time settings pane reads ("/tmp/HXTZ" under the
// root, content "1"). It is made the way a file in a shared folder must be:
// only in a real folder (no link) owned by root or the program's user, or
// one with the sticky bit when others may write there; created exclusively,
// never through a link, readable and writable by its owner only. A marker
// that exists already, whatever it holds, is left as it is.

#include <filesystem>

class TimeZoneMarker {
public:
    static constexpr const char* kPath = "/tmp/HXTZ";

    enum class Outcome { Created, AlreadyThere, Refused };
    static Outcome create(const std::filesystem::path& marker);
};
