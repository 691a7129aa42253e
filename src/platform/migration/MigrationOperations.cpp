#include "platform/migration/MigrationOperations.h"

namespace platform::migration {

ipc::Timeout migrationOperationTimeout(std::string_view) { return kMigrationDefaultOperationTimeout; }

}  // namespace platform::migration
