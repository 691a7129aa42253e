#pragma once
// The single-sign-on registration service's stand-in: what the machine's
// identity provider answers, from var/lib/arvenel/services/sso.plist under
// the root (`services.sso` of a machine description). The file holds the
// organisation account's password verifier, so it is read only when root
// (or the service's own user, in a sandbox) owns it and neither its group
// nor others may write it; a refused file is logged and answers as a
// service that has nothing to do and refuses every sign-in. A missing file
// is a machine without single sign-on. Read again at every call; any thread.
//
// Keys (all optional):
//   "NeedsToRun"                dictionary: registration step ("PreMDMDeviceRegistration",
//                               "DeviceRegistration", "NewUser", "UserRegistration")
//                               -> boolean; a step not named has nothing to do
//   "UserRegistrationCompleted" boolean: the user's registration was done before
//   "RegistrationResults"       dictionary: "DeviceRegistration", "UserRegistration"
//                               -> boolean; false makes that registration fail
//   "CreateUserContext"         dictionary: "FullName", "UserName",
//                               "AccountDisplayName" (text), "ShouldCreateUser"
//                               (boolean, true when absent): the context a
//                               successful sign-in gives
//   "OrganisationAccount"       dictionary: "UserName" (text) and
//                               "PasswordVerifier" (a yescrypt verifier, "$y$...");
//                               the password itself is never in the file
//
// What the service learns while it runs (a user registered, the account
// made from the organisation account) is kept in its memory only.

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/fs/TrustedFile.h"
#include "platform/log/Log.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace platform::services::platformd {

class SingleSignOnStandIn {
public:
    explicit SingleSignOnStandIn(fs::TrustedFile::OwnerCheck owner = rootOrService);

    static std::filesystem::path filePath();
    static bool rootOrService(uid_t owner);

    struct NeedsToRun {
        bool needsToRun = false;
        bool registrationCompleted = false;
    };
    NeedsToRun needsToRun(const std::string& registration) const;

    // The context's names on a matching account and password, else the error.
    struct Authenticated {
        std::optional<Value> context;
        std::optional<Error> error;
    };
    Authenticated authenticate(const std::string& account, const Secret& password) const;

    std::optional<Error> registerDevice() const;
    std::optional<Error> registerUser();
    // Keeps the name and password of the account made from the organisation
    // account, in memory.
    void saveCreatedUser(const std::string& userName, Secret password);
    std::optional<std::string> savedUserName() const;

private:
    // The file's dictionary; an empty one when missing; nothing when refused
    // or damaged.
    std::optional<Value> contents() const;
    std::optional<Error> registrationResult(const char* registration) const;

    fs::TrustedFile::OwnerCheck owner_;
    platform::log::Logger log_{"corvane.platform", "sso"};
    mutable std::mutex mutex_;
    bool userRegisteredNow_ = false;
    std::optional<std::string> savedUserName_;
    std::optional<Secret> savedPassword_;
};

}  // namespace platform::services::platformd
