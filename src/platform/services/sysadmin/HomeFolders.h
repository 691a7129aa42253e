#pragma once
// Users' home folders under the root ("home/<short name>"), made and removed
// relative to their parent folder without following links: a link planted in
// place of a home, or inside one, is never followed.

#include "platform/foundation/Error.h"

#include <string>
#include <sys/types.h>

namespace platform::services::sysadmin {

class HomeFolders {
public:
    // "/home/<short name>", the system path a record keeps.
    static std::string systemPathFor(const std::string& shortName);
    // Creates the home (mode 0700, owned by uid:gid). Fails when anything
    // already exists at that name.
    static bool create(const std::string& shortName, uid_t uid, gid_t gid, Error* error = nullptr);
    // Removes the home and everything in it; true when nothing is left.
    static bool remove(const std::string& shortName);
};

}  // namespace platform::services::sysadmin
