// Replies of the protection method over arbitrary bytes, through the command
// path: a service in the device registry answers every call with the input,
// and the security-state query and the generic command read it.

#include "CorvaneKeyStore_libs/ZormProtection.h"
#include "platform/devices/DeviceRegistry.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

std::vector<uint8_t> reply;

class EchoClient : public platform::devices::UserClient {
public:
    std::uint32_t externalMethod(std::uint32_t selector, const platform::devices::MethodInput&,
                                 platform::devices::MethodOutput& output) override {
        if (selector == 84) output.structure = reply;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        platform::devices::DeviceRegistry::shared().addService(std::make_shared<EchoService>());
        return true;
    }();
    (void)registered;
    reply.assign(data, data + size);

    uint8_t provisioned = 0xaa;
    uint8_t initialized = 0xbb;
    const uint32_t result = zorm_fv_quarn_status(nullptr, &provisioned, &initialized);
    if (result != 0 && (provisioned != 0xaa || initialized != 0xbb)) std::abort();
    if (result == 0 && provisioned > 1) std::abort();

    std::vector<uint8_t> out(16, 0x5c);
    zorm_data item = {out.data(), out.size()};
    if (zorm_fv_prot_cmd_3(nullptr, nullptr, nullptr, &item) == 0 && item.length > out.size()) std::abort();
    return 0;
}
