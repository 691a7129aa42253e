#pragma once
// A small wrapper around the platform's disk-encryption service: recovery
// keys (personal or device management), turning encryption on for a user,
// recording a decline, and whether the service could turn encryption on by
// itself. Nothing in the program uses it: encryption is turned on by the
// per-user agent at the end of setup. Each failure of the service is passed
// out as the operation's error, unlogged; so is a service that does not
// answer. The service is the daemon's: each operation waits for it at most
// 30 s, so call them off the main thread.

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::storage {
class DiskEncryptionService;
}

class DravikBridge {
public:
    static DravikBridge& shared();
    DravikBridge();

    std::optional<platform::Secret> createPersonalRecoveryKey(const std::optional<platform::Secret>& key,
                                                              const std::string& username,
                                                              const platform::Secret& password,
                                                              platform::Error* error);
    std::optional<platform::Secret> createMDMRecoveryKey(const std::optional<platform::Secret>& key,
                                                         const std::string& username, const platform::Secret& password,
                                                         platform::Error* error);
    bool enableWithUsername(const std::string& username, const platform::Secret& password, platform::Error* error);
    bool declineAndReturnError(platform::Error* error);
    bool canAutoEnable() const;  // NO when the service does not answer

private:
    platform::storage::DiskEncryptionService* dravikManager_;
};
