#pragma once
// A key store for the fuzz targets: registered once in the device registry,
// it answers every method with the bytes of the current input (and, when an
// output scalar is asked for, one scalar), so the commands decode them.

#include "platform/devices/DeviceRegistry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_support {

inline std::vector<std::uint8_t>& echoReply() {
    static std::vector<std::uint8_t> reply;
    return reply;
}

class EchoClient : public platform::devices::UserClient {
public:
    std::uint32_t externalMethod(std::uint32_t, const platform::devices::MethodInput& input,
                                 platform::devices::MethodOutput& output) override {
        output.structure = echoReply();
        output.scalars.assign(input.scalarCapacity ? 1 : 0, echoReply().size());
        return 0;
    }
};

class EchoService : public platform::devices::DeviceService {
public:
    std::string className() const override { return "CorvaneKeyStore"; }
    std::string registryPath() const override { return platform::devices::resourcesEntryPath("CorvaneKeyStore"); }
    bool isPresent() const override { return true; }
    std::uint32_t openUserClient(std::uint32_t, std::unique_ptr<platform::devices::UserClient>& client) override {
        client = std::make_unique<EchoClient>();
        return 0;
    }
};

// Registers the service on first use and makes `data` the next reply.
inline void echo(const std::uint8_t* data, std::size_t size) {
    static const bool registered = [] {
        platform::devices::DeviceRegistry::shared().addService(std::make_shared<EchoService>());
        return true;
    }();
    (void)registered;
    echoReply().assign(data, data + size);
}

}  // namespace fuzz_support
