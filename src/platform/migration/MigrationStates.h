#pragma once
// The migration engine's states, as the service keeps and reports them.

#include <cstdint>

namespace platform::migration {

enum class MigrationEngineState : std::int64_t {
    Idle = 0,
    Preparing = 1,     // users being made
    Transferring = 2,  // files being copied
    Completed = 3,
    Cancelled = 4,
    Failed = 5,
};

enum class MigrationRequestState : std::int64_t {
    None = 0,
    Running = 1,
    Succeeded = 2,
    Cancelled = 3,
    Failed = 4,
};

// What the request transfers (the calling panes name it).
enum class MigrationRequestType : std::int64_t {
    None = 0,
    FromComputer = 1,
    FromBackup = 2,
    FromDisk = 3,
    FromWindows = 4,
};

inline bool isFinished(MigrationEngineState state) {
    return state == MigrationEngineState::Completed || state == MigrationEngineState::Cancelled ||
           state == MigrationEngineState::Failed;
}

}  // namespace platform::migration
