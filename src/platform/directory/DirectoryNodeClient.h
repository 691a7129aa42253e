#pragma once
// A directory node reached through the system-administration daemon
// ("corvane.platform.Directory", see DirectoryBusNames.h): each call waits
// for its answer at most 30 s on the calling thread.

#include "platform/directory/DirectoryNode.h"
#include "platform/ipc/Argument.h"
#include "platform/ipc/ServiceClient.h"

#include <string>

namespace platform::directory {

class DirectoryNodeClient : public DirectoryNode {
public:
    // `busAddress` empty: the system bus.
    explicit DirectoryNodeClient(std::string name, std::string busAddress = {});
    ~DirectoryNodeClient() override;

    std::optional<Value> callFunction(const std::string& function, const ipc::SecretDictionary& payload) override;
    bool verifyPassword(const std::string& shortName, const Secret& password) override;

private:
    // The call's answer; nothing when it failed or the bound passed.
    std::optional<ipc::Arguments> ask(const char* member, ipc::Arguments arguments, ipc::WireType replyType);

    std::string name_;
    ipc::ServiceClient service_;
};

}  // namespace platform::directory
