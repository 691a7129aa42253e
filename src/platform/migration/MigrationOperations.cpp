#include "platform/migration/MigrationOperations.h"

namespace platform::migration {

ipc::Timeout migrationOperationTimeout(std::string_view member) {
    // Opening an encrypted image checks its password and reads its backups.
    if (member == "mountSystem_withCredentials_") return kMigrationLongOperationTimeout;
    return kMigrationDefaultOperationTimeout;
}

}  // namespace platform::migration
