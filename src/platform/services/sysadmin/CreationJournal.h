#pragma once
// The note of the users being created, kept while a creation is under way
// ("var/lib/arvenel/directory/creating.plist", root only:
// {"Users": [{"ShortName": string, "UID": integer}, ...]}).
//
// It is written, under the user database's lock, before the first home of a
// creation is made and removed after the last one is in place. Found at the
// daemon's start, it names the users of a creation the daemon did not finish
// (one user, or a whole batch): their records and homes are undone, so a
// creation is whole or absent whichever step a crash stopped it at.

#include "platform/foundation/Error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::services::sysadmin {

class CreationJournal {
public:
    struct User {
        std::string shortName;
        std::uint32_t uid = 0;
    };

    static std::filesystem::path path();
    static bool write(const std::vector<User>& users, Error* error = nullptr);
    // The users of an unfinished creation; an empty list when none is under
    // way, nothing when the note cannot be read.
    static std::optional<std::vector<User>> read();
    static bool clear();
};

}  // namespace platform::services::sysadmin
