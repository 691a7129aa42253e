#pragma once
// The program's session with the network configuration store: reads the
// stored document (or the default one, built from the network state's links,
// when none was ever written) and commits and applies through
// corvane.platform.NetworkConfiguration, waiting at most the client's bound
// for each answer.

#include "platform/netconfig/NetworkConfigurationSession.h"
#include "platform/services/platformd/client/PlatformServiceClient.h"

namespace platform::netconfig {

class StoredConfigurationSession final : public NetworkConfigurationSession {
public:
    // `busAddress` empty: the system bus.
    explicit StoredConfigurationSession(std::string busAddress = {});

    // The document the store holds now, or the default one.
    static Value storedDocument();

    bool commit(Error* error) override;
    bool apply(Error* error) override;
    void synchronize() override;

private:
    bool callService(std::string member, platform::ipc::Arguments arguments, Error* error);

    platform::platformd::PlatformServiceClient client_;
};

}  // namespace platform::netconfig
