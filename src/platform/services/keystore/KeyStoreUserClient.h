#pragma once
// One open connection to the stand-in key store: answers a method from the
// script when a reply is queued for it, otherwise from the service's state.

#include "platform/devices/UserClient.h"
#include "platform/services/keystore/KeyStoreScript.h"
#include "platform/services/keystore/KeyStoreState.h"

#include <memory>

namespace platform::keystore {

class KeyStoreService;

class KeyStoreUserClient : public devices::UserClient {
public:
    KeyStoreUserClient(std::shared_ptr<const KeyStoreService> service, std::shared_ptr<KeyStoreScript> script);

    std::uint32_t externalMethod(std::uint32_t selector, const devices::MethodInput& input,
                                 devices::MethodOutput& output) override;
    // Remembered in the script, for tests to see.
    std::uint32_t setNotificationPort(std::uint32_t type, std::uint32_t port, std::uint64_t reference) override;

    static constexpr std::uint32_t kProtectionMethod = 84;
    static constexpr std::uint32_t kOwnerCommand = 17;
    static constexpr std::uint32_t kSecurityStateCommand = 26;
    // Largest request the store reads through an address.
    static constexpr std::uint64_t kMaxAddressedBytes = 1u << 20;

private:
    // Every byte string the method passes by address and length; an empty one
    // where the address is 0 or the length out of bounds.
    std::vector<std::vector<std::uint8_t>> addressedBytes(std::uint32_t selector,
                                                          const devices::MethodInput& input) const;
    std::uint32_t protection(const KeyStoreState& state, const devices::MethodInput& input,
                             const std::vector<std::uint8_t>& request, devices::MethodOutput& output) const;

    std::shared_ptr<const KeyStoreService> service_;
    std::shared_ptr<KeyStoreScript> script_;
};

}  // namespace platform::keystore
