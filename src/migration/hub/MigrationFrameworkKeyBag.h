#pragma once
// The system key bag through the migration framework's utility client: the
// device uses per-system keys when its content protection is "Enabled"; an
// unlock or lock the framework refuses (or leaves unanswered past its
// operation bound) answers kRefusedStatus.

#include "migration/hub/MigrationHubServices.h"
#include "platform/migration/MigrationUtilityClient.h"

#include <memory>
#include <string>

class MigrationFrameworkKeyBag final : public MigrationKeyBagProtocol {
public:
    static constexpr std::int32_t kRefusedStatus = -1;

    explicit MigrationFrameworkKeyBag(std::string busAddress = {});

    void supportsPerOSKeys(std::function<void(bool supported)> done) override;
    void unlock(std::uint32_t uid, std::optional<platform::Secret> authentication,
                std::function<void(std::int32_t status)> done) override;
    void lock(std::uint32_t uid, std::function<void(std::int32_t status)> done) override;

private:
    // Kept for the key bag's life: a dropped client ends its calls.
    std::shared_ptr<platform::migration::MigrationUtilityClient> client_;
};
