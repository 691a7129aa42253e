#pragma once
// The marker the date-and-time settings pane reads ("/tmp/HXTZ" under the
// root, content "1"). It is made the way a file in a shared folder must be:
// only in a real folder (no link) owned by root or the program's user, or
// one with the sticky bit when others may write there; created exclusively,
// never through a link, readable and writable by its owner only, so no other
// user can replace it. A marker that exists already is left as it is,
// whatever it holds, but counts only when it is a plain file of its owner
// (the process's user, or root) that no one else may write: one planted by
// another user, or open to others' writes, is refused and logged.

#include <filesystem>

#include <sys/types.h>

class TimeZoneMarker {
public:
    static constexpr const char* kPath = "/tmp/HXTZ";

    enum class Outcome { Created, AlreadyThere, Refused };
    // For the process's own user.
    static Outcome create(const std::filesystem::path& marker);
    // For `owner`: the user a marker that exists already must belong to
    // (root's counts too).
    static Outcome create(const std::filesystem::path& marker, uid_t owner);
};
