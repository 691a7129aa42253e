#pragma once
// The credentials the migration application leaves for the run of setup it
// starts: var/lib/arvenel/services/migration-credentials.plist under the
// root, root-only (0600), a dictionary:
//   "swAuthenticatedAdminUID"      integer  the administrator who authorised the migration
//   "swAuthenticatedAdminPassword" string   that administrator's password
//   "intendedDrummetStartingPane"  string   the pane the migration starts on
// (other entries are dropped).
//
// The daemon takes the file once, as it starts: it reads it, unlinks it and
// keeps the credentials in its memory only, the password as a secret. A file
// that is a link, not a regular file, owned by anyone but root or the
// daemon's own user, or that others may write is refused, logged and left
// where it is.

#include "platform/ipc/SecretDictionary.h"
#include "platform/log/Log.h"

#include <filesystem>
#include <optional>

namespace platform::services::sysadmin {

class MigrationCredentialsFile {
public:
    static constexpr const char* kUIDKey = "swAuthenticatedAdminUID";
    static constexpr const char* kPasswordKey = "swAuthenticatedAdminPassword";
    static constexpr const char* kStartingPaneKey = "intendedDrummetStartingPane";

    static std::filesystem::path path();

    // The credentials, read and unlinked; nothing when there is no file, or
    // it is refused or holds no credentials.
    static std::optional<platform::ipc::SecretDictionary> take(const platform::log::Logger& log);
};

}  // namespace platform::services::sysadmin
