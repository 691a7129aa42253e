#pragma once
// How long a client waits on each operation of the migration framework. Every
// call has a finite bound; sizing and copying report through events, so no
// call waits for them and the default bound serves every operation.

#include "platform/ipc/Call.h"

#include <chrono>
#include <string_view>

namespace platform::migration {

// The bound of an operation the table names no other for (today: every one).
inline constexpr ipc::Timeout kMigrationDefaultOperationTimeout = std::chrono::minutes(2);

// The bound of a long operation (a mount with credentials).
inline constexpr ipc::Timeout kMigrationLongOperationTimeout = std::chrono::minutes(5);

ipc::Timeout migrationOperationTimeout(std::string_view member);

}  // namespace platform::migration
