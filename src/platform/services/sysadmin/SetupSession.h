#pragma once
// The setup user's session: which setup runs (the setup types, the target
// user, the additional information), the setup user's account, and its
// password. The password is made at random when the daemon starts, kept in
// memory only, and given to the setup user's record as a verifier, so the
// setup program can authenticate as that user; it is never written in the
// clear. Its verifier (a deliberately slow hash) is made once, off the call
// path, as soon as the session exists, so that no operation pays for it; the
// daemon waits for it before it takes requests (awaitVerifier).

#include "platform/dispatch/BoundedWait.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/services/sysadmin/SysadminFiles.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <future>
#include <mutex>
#include <optional>
#include <sys/types.h>

namespace platform::services::sysadmin {

class SetupSession {
public:
    static constexpr std::uint32_t kDefaultSetupUID = 248;
    // (uid_t)-1: "no user" to the system calls, never a user.
    static constexpr std::uint32_t kNoUID = 0xFFFFFFFFu;
    static constexpr const char* kSetupUserName = "_hxsetupuser";
    static constexpr const char* kSetupHome = "/var/setup";

    explicit SetupSession(SysadminState& state);
    ~SetupSession();

    // The setup user's uid (the answers file may name another).
    static std::uint32_t setupUID();

    struct Types {
        bool success = false;
        std::uint64_t primaryType = 0;
        std::uint64_t secondaryType = 0;
        Value additionalInfo;
        std::uint32_t targetUID = 0;
    };
    // While a resume record is under the root, a setup started now resumes
    // (as the system starts setup after the restart that record was written
    // for): the resumed types, with the record's migration mode in the
    // additional information. Otherwise an established session first, then
    // the answers file; NO without either.
    Types drummetUser() const;
    // The same, for a reader that needs no session of its own (and so makes
    // no password and pays for no verifier).
    static Types recordedTypes(const SysadminState& state);
    // NO for types a stored integer cannot hold and for the "no user" uid.
    bool establish(std::uint64_t primaryType, std::uint64_t secondaryType, const Value& additionalInfo,
                   std::uint32_t targetUID);

    // The setup user's password; the setup user's verifier is brought up to date.
    std::optional<Secret> password();
    // Before setup: the setup user's account (record, home, verifier).
    bool prepare();
    // After setup: the setup user's password no longer opens its account.
    bool finish();
    // Returns once the verifier is made (or could not be), true; false when
    // kVerifierWait from the session's start passed first. Its hash runs on
    // a thread of its own from the session's start.
    bool awaitVerifier() const;
    // Far above the hash's tens of milliseconds.
    static constexpr std::chrono::seconds kVerifierWait{30};

    // The additional information's key for the resumed migration mode.
    static constexpr const char* kResumeMigrationModeKey = "kHXResumeDrummetMigrationModeKey";
    // The secondary types of a resumed setup, by the record's reason.
    static constexpr std::uint64_t kResumeSecondaryType = 2;
    static constexpr std::uint64_t kResumeAfterUpdateSecondaryType = 4;
    static constexpr std::uint64_t kResumeAfterMandatoryUpdateSecondaryType = 5;

private:
    static std::optional<Types> resumedTypes(const Types& recorded);
    bool updateSetupUser(bool create, bool withPassword);

    SysadminState& state_;
    std::mutex mutex_;
    Secret password_;
    // Signalled once the verifier below is made (or could not be).
    std::shared_ptr<BoundedWait> verifierMade_;
    // The password's verifier; nothing when it could not be made.
    std::shared_future<std::optional<std::string>> verifier_;
};

}  // namespace platform::services::sysadmin
