#pragma once
// The disk's unlock users as the setup program reaches them: through the
// system-administration daemon's "corvane.platform.DiskEncryption" (see
// DiskEncryptionBusNames.h). Every call is bounded (30 s); a daemon that is
// missing, refuses the caller or stays silent answers the failure value, on
// the connection's queue, never on the caller's thread.

#include "platform/ipc/ServiceClient.h"
#include "platform/storage/DiskUnlockUsers.h"

#include <string>

namespace platform::storage {

class DiskUnlockUsersClient : public DiskUnlockUsers {
public:
    // `busAddress` empty: the system bus.
    explicit DiskUnlockUsersClient(std::string busAddress = {});
    ~DiskUnlockUsersClient() override;

    void diskUsers(std::function<void(std::vector<DiskUser>)> reply) override;
    void checkDiskPassword(Secret password, std::function<void(bool)> reply) override;
    void secureTokenUsers(std::function<void(std::vector<std::string>)> reply) override;
    void removeDiskUser(std::string uuid, Secret password, std::function<void(bool)> reply) override;

private:
    ipc::ServiceClient service_;
};

}  // namespace platform::storage
