#pragma once
// The program's client of the migration framework's utilities: content
// protection, a user's key bag (unlocked only with that user's password,
// which crosses the bus as a secret and is checked by the framework), and
// preparing the restart a transfer may need. Every completion runs exactly
// once, on the connection's queue, with the failure default (an empty value,
// false) when the framework is gone or silent past the operation's bound.

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/migration/MigrationConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::migration {

class MigrationUtilityClient {
public:
    explicit MigrationUtilityClient(std::string busAddress = {});

    void contentProtection(std::function<void(Value)> done);
    // Without a password the framework refuses.
    void unlockKeyBag(std::optional<Secret> password, std::uint32_t uid, std::function<void(bool)> done);
    void lockKeyBag(std::uint32_t uid, std::function<void(bool)> done);
    void prepareForRestart(std::function<void(bool)> done);

private:
    void yesNo(const std::string& member, ipc::Arguments arguments, std::function<void(bool)> done);

    std::shared_ptr<MigrationConnection> connection_;
};

}  // namespace platform::migration
