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

// The request's state follows from the engine's: one is kept, the other read from it.
constexpr MigrationRequestState requestStateFor(MigrationEngineState state) {
    switch (state) {
        case MigrationEngineState::Idle:
            return MigrationRequestState::None;
        case MigrationEngineState::Preparing:
        case MigrationEngineState::Transferring:
            return MigrationRequestState::Running;
        case MigrationEngineState::Completed:
            return MigrationRequestState::Succeeded;
        case MigrationEngineState::Cancelled:
            return MigrationRequestState::Cancelled;
        case MigrationEngineState::Failed:
            return MigrationRequestState::Failed;
    }
    return MigrationRequestState::None;
}

}  // namespace platform::migration
