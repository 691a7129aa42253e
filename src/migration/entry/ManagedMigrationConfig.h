#pragma once
// The settings of a device-management ("managed") migration. One object is
// shared by its holders, so its fields are guarded: the migration state, the
// hub and the customise pane may touch it from their own threads.

#include "flow/neighbours/ManagedMigrationConfigurationProtocol.h"

#include <mutex>

class ManagedMigrationConfig final : public ManagedMigrationConfigurationProtocol {
public:
    explicit ManagedMigrationConfig(bool isManaged, std::optional<platform::Secret> password = std::nullopt,
                                    std::optional<std::string> username = std::nullopt);

    bool isManaged() const override;
    void setIsManaged(bool managed) override;
    std::optional<platform::Secret> password() const override;
    void setPassword(std::optional<platform::Secret> password) override;
    std::optional<std::string> username() const override;
    void setUsername(std::optional<std::string> username) override;
    bool didUserSkipManagedMigration() const override;
    void setDidUserSkipManagedMigration(bool skipped) override;
    std::string description() const override;

private:
    mutable std::mutex mutex_;
    bool isManaged_;
    std::optional<platform::Secret> password_;
    std::optional<std::string> username_;
    bool didUserSkipManagedMigration_ = false;
};
