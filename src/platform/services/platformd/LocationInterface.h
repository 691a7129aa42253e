#pragma once
// The location interface of the platform services,
// "corvane.platform.Location", one operation:
//
//   setLocationServicesEnabled_ (v: a boolean) -> b: the state afterwards
//
// The bus admits any local user (a per-user run of setup asks as its own
// user); the operation itself serves only root, the setup user (and the
// process's own user, see PlatformCallers) and the user the current setup
// session targets (SessionTarget), and refuses anyone else with
// kLocationNotAllowedError. A value that is not a boolean is refused with
// kLocationInvalidValueError. The setting is kept in LocationServicesFile;
// when that file says the platform refuses changes, nothing is written and
// the reply is the state that stays.

#include "platform/log/Log.h"
#include "platform/services/platformd/PlatformInterface.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace platform::services::platformd {

class LocationInterface : public PlatformInterface {
public:
    struct Options {
        // Who may switch the setting; empty means the trusted callers and
        // the setup session's target user.
        std::function<bool(uid_t)> maySwitch;
    };

    LocationInterface();
    explicit LocationInterface(Options options);

    std::shared_ptr<const platform::ipc::ExportedInterface> exported() const override { return interface_; }
    bool mayCall(uid_t uid, const std::string& member) const override;

    // The operation itself: the state afterwards, or the error's name and text.
    using Outcome = std::pair<std::optional<bool>, std::optional<std::pair<std::string, std::string>>>;
    Outcome setLocationServicesEnabled(uid_t caller, const Value& enabled) const;

    // Root, the setup user, the process's own user or the session's target.
    static bool trustedOrSessionTarget(uid_t uid);

private:
    Options options_;
    platform::log::Logger log_{"corvane.platform", "location"};
    std::shared_ptr<platform::ipc::ExportedInterface> interface_;
};

}  // namespace platform::services::platformd
