#include "platform/migration/MigrationOperations.h"

#include "platform/migration/MigrationBusNames.h"

namespace platform::migration {

ipc::Timeout migrationOperationTimeout(std::string_view member) {
    if (member == kSizeSystemMember) return kMigrationSizingTimeout;
    return kMigrationDefaultOperationTimeout;
}

}  // namespace platform::migration
