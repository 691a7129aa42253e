#pragma once
// The program's side of one interface of the platform-services process
// ("corvane.platform.<Name>" at "/corvane/platform" on "corvane.platform").
//
//   PlatformServiceClient client("corvane.platform.NetworkConfiguration");
//   client.call("applyConfiguration", {config}, {WireType::Bool}, onReply, onError);
//
// Every call is asynchronous and bounded: it ends with its reply or with one
// error (the process is not there, went away, refused the caller, or said
// nothing within the time-out) on the client's own queue, never on the
// caller's thread, so nothing here blocks the main thread. The connection is
// made with the first call and kept; a later call after the process came back
// goes to its new instance.

#include "platform/ipc/Call.h"
#include "platform/ipc/ServiceClient.h"

#include <chrono>
#include <string>
#include <vector>

namespace platform::platformd {

class PlatformServiceClient {
public:
    static constexpr const char* kServiceName = "corvane.platform";
    static constexpr const char* kObjectPath = "/corvane/platform";
    // What a call waits at most when its caller names no bound; a caller's
    // own bound is never longer than kLongestTimeout.
    static constexpr platform::ipc::Timeout kDefaultTimeout = std::chrono::seconds(20);
    static constexpr platform::ipc::Timeout kLongestTimeout = std::chrono::minutes(2);

    // `busAddress` empty: the system bus (DBUS_SYSTEM_BUS_ADDRESS is honoured).
    explicit PlatformServiceClient(std::string interfaceName, std::string busAddress = {});
    ~PlatformServiceClient();
    PlatformServiceClient(const PlatformServiceClient&) = delete;
    PlatformServiceClient& operator=(const PlatformServiceClient&) = delete;

    // Exactly one of the handlers runs, on the client's queue.
    void call(std::string member, platform::ipc::Arguments arguments, std::vector<platform::ipc::WireType> replyTypes,
              platform::ipc::ReplyHandler onReply, platform::ipc::ErrorHandler onError,
              platform::ipc::Timeout timeout = kDefaultTimeout, std::vector<std::string> replySecretKeys = {});

private:
    platform::ipc::ServiceClient service_;
};

}  // namespace platform::platformd
