#pragma once
// Restores, for setup, the accessibility settings a nearby device sent: an
// XML property list {domain: {key: value}}. The blob comes from another
// device, so it is checked before anything is applied: at most kMaxBlobBytes,
// a dictionary of dictionaries, and only settings of the carry-over list with
// a value of their type are written (to the current user's preferences);
// every other entry is left out and counted.

#include "platform/foundation/Value.h"

#include <cstddef>

namespace platform::accessibility {

struct RestoreResult {
    // False when the blob as a whole was refused (too large, not a property
    // list, not a dictionary) or the preferences could not be written.
    bool accepted = false;
    std::size_t applied = 0;
    std::size_t refused = 0;
};

class AccessibilitySettingsRestore {
public:
    static constexpr std::size_t kMaxBlobBytes = 64 * 1024;

    static RestoreResult restoreForSetup(const Data& blob);
};

}  // namespace platform::accessibility
