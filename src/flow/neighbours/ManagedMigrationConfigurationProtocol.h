#pragma once
// The settings of a device-management ("managed") migration, shared by
// everyone who holds the same object (the migration state, the hub, the
// customise pane): a change through one holder is seen by all. The password
// is a secret: the description says only whether one is set.

#include "platform/foundation/Secret.h"

#include <optional>
#include <string>

class ManagedMigrationConfigurationProtocol {
public:
    virtual ~ManagedMigrationConfigurationProtocol() = default;
    virtual bool isManaged() const = 0;
    virtual void setIsManaged(bool managed) = 0;
    virtual std::optional<platform::Secret> password() const = 0;
    virtual void setPassword(std::optional<platform::Secret> password) = 0;
    virtual std::optional<std::string> username() const = 0;
    virtual void setUsername(std::optional<std::string> username) = 0;
    virtual bool didUserSkipManagedMigration() const = 0;
    virtual void setDidUserSkipManagedMigration(bool skipped) = 0;
    // "ManagedMigrationConfig(isManaged: ..., username: ..., password: <set>|<nil>, didUserSkipManagedMigration: ...)".
    virtual std::string description() const = 0;
};
