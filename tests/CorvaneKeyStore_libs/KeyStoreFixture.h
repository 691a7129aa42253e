#pragma once
// A machine with a fresh root, the stand-in key store registered under its
// class name (present while its state file exists), a library that has never
// opened the store, and every request captured.

#include "CorvaneKeyStore_libs/ZormConnectionTesting.h"
#include "platform/devices/DeviceRegistry.h"
#include "platform/foundation/PropertyList.h"
#include "platform/services/keystore/KeyStoreService.h"
#include "support/TempRoot.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <memory>

namespace keystore_test {

class KeyStoreFixture : public ::testing::Test {
protected:
    using Script = platform::keystore::KeyStoreScript;

    void SetUp() override {
        registry().removeAll();
        zorm::resetConnectionsForTesting();
        service = std::make_shared<platform::keystore::KeyStoreService>();
        registry().addService(service);
        service->script().setCapturing(true);
    }

    void TearDown() override {
        registry().removeAll();
        zorm::resetConnectionsForTesting();
    }

    static platform::devices::DeviceRegistry& registry() { return platform::devices::DeviceRegistry::shared(); }

    // Makes the store present with this state dictionary.
    void writeState(const platform::Value& state = platform::Value::dictionary()) {
        root.write(platform::keystore::KeyStoreService::kStateFile, platform::plist::serialize(state));
    }

    void removeState() { std::filesystem::remove(root / platform::keystore::KeyStoreService::kStateFile); }

    // Queues a protection-method reply.
    void queueProtectionReply(std::uint32_t result, Bytes structure = {}) {
        service->script().queueReply(84, {result, std::move(structure), {}});
    }

    std::vector<Script::Request> protectionRequests() const { return service->script().requests(84); }

    // What the commands sent, without the user-client open (method 0).
    std::vector<Script::Request> commandRequests() const {
        std::vector<Script::Request> out;
        for (auto& r : service->script().requests())
            if (r.selector != 0) out.push_back(std::move(r));
        return out;
    }

    testing_support::TempRoot root;
    std::shared_ptr<platform::keystore::KeyStoreService> service;
};

}  // namespace keystore_test
