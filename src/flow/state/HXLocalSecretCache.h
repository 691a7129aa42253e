#pragma once
// The login password of the user setup configures, as setup last learnt it
// (typed on the account pane, or collected by the cloud sign-in), kept for
// the panes that need it again so that they do not ask twice. One per
// process; the local-password prompt fills and reads it, and the application
// delegate's termination tasks wipe it, so that no password outlives the
// run. Any thread.

#include "platform/foundation/Secret.h"

#include <mutex>
#include <optional>

class HXLocalSecretCache {
public:
    static HXLocalSecretCache& shared();

    std::optional<platform::Secret> secret() const;
    void setSecret(std::optional<platform::Secret> secret);
    // Forgets the password (its bytes are overwritten).
    void wipe();

private:
    HXLocalSecretCache() = default;

    mutable std::mutex mutex_;
    std::optional<platform::Secret> secret_;
};
