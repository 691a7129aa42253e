#pragma once
// Why a per-user run was launched (1 to 19; 0 when none was given). An
// unsigned word: only the reasons the flow engine acts on have names here, any
// other value travels through unchanged.

#include <cstdint>

enum class HXMiniDrummetLaunchReason : std::uint64_t {
    None = 0,
    PostUserSessionChange = 12,
    Wareport = 14,  // the flow starts at the store hand-off
    Bastil = 15,    // the flow starts at the hardened-security-mode offer
};
