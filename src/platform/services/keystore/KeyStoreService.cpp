#include "platform/services/keystore/KeyStoreService.h"

#include "platform/devices/DeviceResult.h"
#include "platform/fs/Root.h"
#include "platform/log/Log.h"
#include "platform/services/keystore/KeyStoreUserClient.h"

namespace platform::keystore {

KeyStoreService::KeyStoreService(std::string className, std::string stateFile)
    : className_(std::move(className)), stateFile_(std::move(stateFile)),
      script_(std::make_shared<KeyStoreScript>()) {}

std::string KeyStoreService::className() const {
    return className_;
}

std::string KeyStoreService::registryPath() const {
    return devices::resourcesEntryPath(className_);
}

std::optional<KeyStoreState> KeyStoreService::currentState() const {
    const auto file = fs::underRoot(stateFile_);
    std::string error;
    auto state = KeyStoreState::load(file, &error);
    if (!state && !error.empty()) {
        log::Logger("platform.keystore", "state")
            .write(log::Level::Error, "ignoring key store state " + file.string() + ": " + error);
    }
    return state;
}

bool KeyStoreService::isPresent() const {
    return currentState().has_value();
}

std::uint32_t KeyStoreService::openUserClient(std::uint32_t type, std::unique_ptr<devices::UserClient>& client) {
    auto state = currentState();
    if (!state) return devices::kNotFound;
    if (type != 0) return devices::kBadArgument;
    if (state->openResult != devices::kSuccess) return state->openResult;
    client = std::make_unique<KeyStoreUserClient>(shared_from_this(), script_);
    return devices::kSuccess;
}

}  // namespace platform::keystore
