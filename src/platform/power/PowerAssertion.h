#pragma once
// Sleep-prevention assertions: what a client asks the power-management service
// to hold for it, and what the service holds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::power {

// Identifies a held assertion; never 0.
using AssertionID = std::uint32_t;

enum class AssertionKind {
    // Keeps the system from sleeping.
    PreventSystemSleep,
    // Declares the user active, which keeps the display awake.
    UserIsActive,
};

// The assertion a client asks for.
struct AssertionDescription {
    // Longest name the service accepts, in bytes.
    static constexpr std::size_t kMaxNameLength = 128;

    AssertionKind kind = AssertionKind::PreventSystemSleep;
    std::string name;
    // Also applies while the lid is closed.
    bool appliesWhenLidClosed = false;

    // A description the service accepts; nothing when the name is empty,
    // longer than kMaxNameLength or holds a NUL.
    static std::optional<AssertionDescription> make(AssertionKind kind, std::string_view name,
                                                    bool appliesWhenLidClosed = false);
};

// An assertion the service holds.
struct PowerAssertion {
    AssertionID id = 0;
    AssertionDescription description;
};

}  // namespace platform::power
