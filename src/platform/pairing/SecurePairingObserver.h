#pragma once
// The secure-pairing state observer (a stand-in): what the login window
// shows while a nearby device pairs with this computer, and its changes.
//
// Facts come from var/lib/arvenel/services/pairing.plist under the root (a
// machine description's `services.pairing`), a dictionary:
//
//   "DisplayState"  integer, default 0: the display state now; 1 means the
//                   login window asks for a pairing spinner, 2 that pairing
//                   is complete.
//   "StateChanges"  array of integers, default empty: the display states the
//                   observer reports, in order, once a client registers.
//
// Without the file (or with a damaged one) the service offers no observer.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform::pairing {

class SecurePairingObserver {
public:
    // The observer of the setup application; nullptr when the service has none.
    static std::shared_ptr<SecurePairingObserver> forSetupApplication();

    SecurePairingObserver(std::int64_t displayState, std::vector<std::int64_t> changes)
        : displayState_(displayState), changes_(std::move(changes)) {}

    std::int64_t displayState() const { return displayState_; }
    // Reports every change, in order, on a global queue; returns at once.
    void registerForStateChanges(std::function<void(std::int64_t displayState)> onChange) const;

private:
    std::int64_t displayState_;
    std::vector<std::int64_t> changes_;
};

}  // namespace platform::pairing
