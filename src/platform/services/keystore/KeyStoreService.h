#pragma once
// The stand-in kernel key store as a device service. It is present while its
// state file exists under the root (see KeyStoreState.h) and answers, per user
// client: method 0 (the user-client open) and method 84, the disk-encryption
// protection commands 17 (does an owner exist) and 26 (security state). Other
// methods and commands answer "unsupported". A test may script replies and
// capture requests through script(); scripted replies come first.
//
// Made with the class name "CorvaneKeyStoreTest" it is the store's test
// service instead: present with the store unless the state says TestService
// false, answering
// method 0 and whatever its script holds. The store (not its test service)
// also publishes the device tree's file-systems entry and the kernel boot
// arguments of the state.

#include "platform/devices/DeviceService.h"
#include "platform/services/keystore/KeyStoreScript.h"
#include "platform/services/keystore/KeyStoreState.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::keystore {

class KeyStoreService : public devices::DeviceService, public std::enable_shared_from_this<KeyStoreService> {
public:
    static constexpr const char* kClassName = "CorvaneKeyStore";
    static constexpr const char* kTestClassName = "CorvaneKeyStoreTest";
    static constexpr const char* kStateFile = "/var/lib/arvenel/keystore/state.plist";
    static constexpr const char* kFileSystemsEntry = "DeviceTree:/filesystems";
    static constexpr const char* kEnhancedTesselProperty = "e-tessel";

    explicit KeyStoreService(std::string className = kClassName, std::string stateFile = kStateFile);

    std::string className() const override;
    std::string registryPath() const override;
    bool isPresent() const override;
    std::uint32_t openUserClient(std::uint32_t type, std::unique_ptr<devices::UserClient>& client) override;
    bool entryHasProperty(std::string_view path, std::string_view name) const override;

    bool isTestService() const { return className_ == kTestClassName; }
    // The kernel boot arguments of the state file; empty without one.
    static std::string bootArguments();

    // The state as the file says now; nothing when the service is missing.
    std::optional<KeyStoreState> currentState() const;
    KeyStoreScript& script() { return *script_; }

private:
    std::string className_;
    std::string stateFile_;
    std::shared_ptr<KeyStoreScript> script_;
};

}  // namespace platform::keystore
