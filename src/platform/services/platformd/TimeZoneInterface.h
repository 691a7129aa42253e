#pragma once
// The time-zone interface of the platform services,
// "corvane.platform.TimeZone", one operation:
//
//   setTimeZone_ (v: the zone's name as a string) -> b
//
// Callers are root and the setup user (and the process's own user, see
// PlatformCallers), unless a test names others. Only a zone that exists in
// the tz database is accepted; it is written as etc/timezone and
// etc/localtime under the root. A refused zone or a failed write answers an
// error (kInvalidZoneError, kWriteFailedError) and leaves the machine's zone
// as it was.

#include "platform/log/Log.h"
#include "platform/services/platformd/PlatformInterface.h"
#include "platform/timezone/TimeZoneBusNames.h"
#include "platform/timezone/TimeZoneDatabase.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace platform::services::platformd {

class TimeZoneInterface : public PlatformInterface {
public:
    static constexpr const char* kInterfaceName = timezone::kTimeZoneInterfaceName;
    static constexpr const char* kInvalidZoneError = "corvane.platform.TimeZone.InvalidZone";
    static constexpr const char* kWriteFailedError = "corvane.platform.TimeZone.WriteFailed";

    struct Options {
        // The users served; empty means the platform services' trusted callers.
        std::set<uid_t> allowedUids;
        timezone::TimeZoneDatabase database = timezone::TimeZoneDatabase::load();
    };

    TimeZoneInterface();
    explicit TimeZoneInterface(Options options);

    std::shared_ptr<const platform::ipc::ExportedInterface> exported() const override { return interface_; }
    bool mayCall(uid_t uid, const std::string& member) const override;

    // The operation itself: nothing on success, else the error's name and text.
    std::optional<std::pair<std::string, std::string>> setTimeZone(uid_t caller, const Value& zone) const;

private:
    Options options_;
    platform::log::Logger log_{"corvane.platform", "timezone"};
    std::shared_ptr<platform::ipc::ExportedInterface> interface_;
};

}  // namespace platform::services::platformd
