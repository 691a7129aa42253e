#pragma once
// corvane.platform.Enrollment: the device-enrollment client's stand-in
// (EnrollmentStandIn) on the bus. Members, their types and who may call them
// are in platform/enrollment/EnrollmentBusNames.h.
//
// The caller comes from the bus. Every argument is checked before the
// stand-in is asked: options are null or a dictionary of the known keys with
// values of their type; anything else gets kEnrollmentInvalidArgumentError.
// Secrets (the preset password, the bootstrap token) go only to root and the
// setup user, as secret arguments, and are never logged. A fetch whose
// configuration the file holds back ("FetchDelay") is answered after that
// delay on the process clock, as a slow service would; nothing else waits.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/services/platformd/EnrollmentStandIn.h"
#include "platform/services/platformd/PlatformInterface.h"

#include <memory>
#include <optional>
#include <set>

namespace platform::services::platformd {

class EnrollmentInterface final : public PlatformInterface {
public:
    struct Options {
        // The users handed secrets; empty means the platform services' trusted callers.
        std::set<uid_t> trustedUids;
        fs::TrustedFile::OwnerCheck fileOwner = EnrollmentStandIn::rootOrService;
    };

    EnrollmentInterface();
    explicit EnrollmentInterface(Options options);

    std::shared_ptr<const platform::ipc::ExportedInterface> exported() const override { return interface_; }
    bool mayCall(uid_t uid, const std::string& member) const override;

    // The checks of the arguments.
    static bool validStartOptions(const Value& options);
    static bool validTokenOptions(const Value& options);

private:
    bool isTrusted(uid_t uid) const;

    Options options_;
    EnrollmentStandIn standIn_;
    // Where a late configuration's answer waits for its delay.
    platform::QueuePtr delayQueue_;
    std::shared_ptr<platform::ipc::ExportedInterface> interface_;
};

}  // namespace platform::services::platformd
