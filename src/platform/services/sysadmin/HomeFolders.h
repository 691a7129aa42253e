#pragma once
// Users' home folders under the root ("home/<short name>"), made, renamed and
// removed relative to their parent folder without following links: a link
// planted in place of a home, or inside one, is never followed.
//
// A new user's home is made under a temporary name in the same folder
// (".creating-<short name>", never a valid short name) and renamed into place
// only once the user's record is stored, so that a home at a user's name
// always has its user. What is found at a new user's name before that is
// reclaimed when it is an empty folder and moved aside otherwise
// ("<short name>~moved-aside-<UTC time>", never a valid short name either):
// nothing a person may have left there is deleted.

#include "platform/foundation/Error.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::services::sysadmin {

class HomeFolders {
public:
    // What is at a user's name in the homes folder.
    enum class Entry { Absent, EmptyFolder, Other };

    // "/home/<short name>", the system path a record keeps.
    static std::string systemPathFor(const std::string& shortName);
    // Creates the home (mode 0700, owned by uid:gid). Fails when anything
    // already exists at that name.
    static bool create(const std::string& shortName, uid_t uid, gid_t gid, Error* error = nullptr);
    // Removes the home and everything in it; true when nothing is left.
    static bool remove(const std::string& shortName);

    static Entry entryAt(const std::string& shortName);
    // Removes the home only when it is an empty folder (not a link).
    static bool removeIfEmpty(const std::string& shortName);
    // Renames whatever is at the user's name to a dated name beside it;
    // answers that name's system path, or nothing (`error` says why).
    static std::optional<std::string> moveAside(const std::string& shortName, Error* error = nullptr);

    // The temporary home of a user being created: "/home/.creating-<short name>".
    static std::string temporarySystemPathFor(const std::string& shortName);
    // Creates the temporary home (as create()), replacing a stale one.
    static bool createTemporary(const std::string& shortName, uid_t uid, gid_t gid, Error* error = nullptr);
    // Renames the temporary home to the user's name (an empty folder there is
    // replaced; anything else makes it fail) and makes the rename durable.
    static bool moveIntoPlace(const std::string& shortName, Error* error = nullptr);
    static bool removeTemporary(const std::string& shortName);
    // The short names whose temporary homes exist.
    static std::vector<std::string> temporaryHomes();
};

}  // namespace platform::services::sysadmin
