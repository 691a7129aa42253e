#pragma once
// The user an agent works for, as the stand-in directory records it: read
// once, when the agent starts (before it gives up root), so that the agent
// knows its user's home and can check the user's password afterwards without
// access to the root-only verifier file. A verifier that can still be read
// later (a sandbox run, where the services run as one user) is read again.

#include "platform/directory/UserRecord.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace platform::services::useragent {

class TargetUser {
public:
    // The directory's record of `uid`; nothing when it has none.
    static std::optional<TargetUser> load(std::uint32_t uid, Error* error = nullptr);

    // `verifierKnown`: the record was read by a process allowed to see the
    // password verifier, so an empty one means the account is locked.
    TargetUser(directory::UserRecord record, bool verifierKnown)
        : record_(std::move(record)), verifierKnown_(verifierKnown) {}
    TargetUser(const TargetUser& other) : record_(other.record_), verifierKnown_(other.verifierKnown_) {}

    std::uint32_t uid() const { return record_.uid; }
    std::uint32_t gid() const { return record_.gid; }
    const std::string& shortName() const { return record_.shortName; }
    const std::string& fullName() const { return record_.fullName; }
    bool isAdministrator() const { return record_.administrator; }
    // The home folder as a path of the system ("/home/ada").
    const std::string& home() const { return record_.home; }
    // The home folder under the root.
    std::filesystem::path homeUnderRoot() const;

    // Whether `password` opens the account. The empty password never does
    // (an account without a verifier is locked). False whenever the verifier
    // could never be read.
    bool verifyPassword(const Secret& password) const;

private:
    // The verifier, read again when this process may; nothing when unknown.
    std::optional<std::string> currentVerifier() const;

    mutable std::mutex mutex_;
    mutable directory::UserRecord record_;
    mutable bool verifierKnown_;
};

}  // namespace platform::services::useragent
