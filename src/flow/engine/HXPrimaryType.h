#pragma once
// The primary setup type of a run, fixed at launch: first boot as the setup
// user, the per-user run inside a user's session, or the migration run. An
// unsigned word: the state object may carry any value it was given, and every
// comparison is by number.

#include <cstdint>

enum class HXPrimaryType : std::uint64_t {
    Pelwick = 0,
    MiniDrummet = 1,
    MigrationDrummet = 2,
};
