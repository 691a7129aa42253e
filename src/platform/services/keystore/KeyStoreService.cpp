/*
 * Presents either the key store or its test service, chosen by class name. The state file is read
 * anew for each question, so edits show at once and nothing is cached. Clients opened here share
 * the service's script, which is how replies queued through script() reach them.
 */
#include "platform/services/keystore/KeyStoreService.h"

#include "platform/devices/DeviceResult.h"
#include "platform/fs/Root.h"
#include "platform/log/Log.h"
#include "platform/services/keystore/KeyStoreUserClient.h"

namespace platform::keystore {

KeyStoreService::KeyStoreService(std::string className, std::string stateFile)
    : className_(std::move(className)), stateFile_(std::move(stateFile)),
      script_(std::make_shared<KeyStoreScript>()) {
    // The test service keeps just the pair for method 84 that the script's constructor sets.
    if (!isTestService()) {
        for (auto& [selector, arguments] : KeyStoreScript::storeAddressedArguments())
            script_->setAddressedArguments(selector, std::move(arguments));
    }
}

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
    // An absent file leaves the error empty and is passed over quietly; a malformed one is logged,
    // and the service then counts as missing too.
    if (!state && !error.empty()) {
        log::Logger("platform.keystore", "state")
            .write(log::Level::Error, "ignoring key store state " + file.string() + ": " + error);
    }
    return state;
}

bool KeyStoreService::isPresent() const {
    auto state = currentState();
    return state && (!isTestService() || state->testService);
}

bool KeyStoreService::entryHasProperty(std::string_view path, std::string_view name) const {
    if (isTestService() || path != kFileSystemsEntry || name != kEnhancedTesselProperty) return false;
    auto state = currentState();
    return state && state->enhancedTessel;
}

std::string KeyStoreService::bootArguments() {
    // Being static, this reads the default state file, whatever file an instance was made with.
    auto state = KeyStoreState::load(fs::underRoot(kStateFile), nullptr);
    return state ? state->bootArguments : std::string();
}

std::uint32_t KeyStoreService::openUserClient(std::uint32_t type, std::unique_ptr<devices::UserClient>& client) {
    auto state = currentState();
    // Absence is reported before a wrong type, and a wrong type before the state's own OpenResult.
    if (!state || !isPresent()) return devices::kNotFound;
    if (type != 0) return devices::kBadArgument;
    if (state->openResult != devices::kSuccess) return state->openResult;
    // shared_from_this() needs the service to be owned by a shared_ptr already, and throws
    // std::bad_weak_ptr otherwise.
    client = std::make_unique<KeyStoreUserClient>(shared_from_this(), script_);
    return devices::kSuccess;
}

}  // namespace platform::keystore
