#pragma once
// The migration's credentials: the administrator whose password lets the
// migration host unlock this computer, kept by the host (its swCredentials)
// in memory only. The password travels as a secret of the dictionary, never
// as a plain value, so it reaches no log line and no file.

#include "platform/ipc/SecretDictionary.h"

// "swAuthenticatedAdminUID": the administrator's uid (a value).
inline constexpr const char* kSwAuthenticatedAdminUIDKey = "swAuthenticatedAdminUID";
// "swAuthenticatedAdminPassword": the externalised authentication context
// holding that administrator's password (a secret).
inline constexpr const char* kSwAuthenticatedAdminPasswordKey = "swAuthenticatedAdminPassword";
// "intendedDrummetStartingPane": the name of the pane the host starts on (a
// value); only in credentials the daemon hands over.
inline constexpr const char* kIntendedDrummetStartingPaneKey = "intendedDrummetStartingPane";

// The holder of the credentials (the migration host).
class MigrationCredentialsHolder {
public:
    virtual ~MigrationCredentialsHolder() = default;
    virtual void setSwCredentials(platform::ipc::SecretDictionary credentials) = 0;
};
