#pragma once
// corvane.platform.SingleSignOn: the single-sign-on registration service's
// stand-in (SingleSignOnStandIn) on the bus. Members, their types and who
// may call them are in platform/sso/SingleSignOnBusNames.h.
//
// The caller comes from the bus. Every argument is checked before the
// stand-in is asked: a registration step is one of the four names; an
// account name is non-empty text of at most kLongestAccountName bytes
// without control characters; a user name is a valid short name of the
// directory (UserRecord::isValidShortName); a
// password is a non-empty secret of at most kLongestPassword bytes. Anything
// else gets kSingleSignOnInvalidArgumentError. Passwords are never logged.

#include "platform/services/platformd/PlatformInterface.h"
#include "platform/services/platformd/SingleSignOnStandIn.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace platform::services::platformd {

class SingleSignOnInterface final : public PlatformInterface {
public:
    struct Options {
        // The users that may sign in and save the created user; empty means
        // the platform services' trusted callers.
        std::set<uid_t> trustedUids;
        fs::TrustedFile::OwnerCheck fileOwner = SingleSignOnStandIn::rootOrService;
    };

    SingleSignOnInterface();
    explicit SingleSignOnInterface(Options options);

    std::shared_ptr<const platform::ipc::ExportedInterface> exported() const override { return interface_; }
    bool mayCall(uid_t uid, const std::string& member) const override;

    // The checks of the arguments.
    static bool validRegistration(const Value& registration);
    static bool validAccountName(const Value& account);
    static bool validUserName(const Value& userName);
    static bool validPassword(const std::optional<Secret>& password);

    const SingleSignOnStandIn& standIn() const { return standIn_; }

private:
    bool isTrusted(uid_t uid) const;

    Options options_;
    SingleSignOnStandIn standIn_;
    std::shared_ptr<platform::ipc::ExportedInterface> interface_;
};

}  // namespace platform::services::platformd
