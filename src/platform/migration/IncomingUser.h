#pragma once
// An incoming user of the migration framework: an account of the source
// that the transfer makes on this computer. It keeps the names it came with
// and the names it will be imported under (which the person may edit), and
// the framework recomputes its conflict with this computer's accounts
// whenever those names change. What the person chooses (replace the
// existing account, keep its home folder, a new password) is written here
// in memory and travels with the request.
//
// Names and flags may be read and written from any thread; the password is
// a Secret, never logged.

#include "platform/directory/UserRecord.h"
#include "platform/foundation/Secret.h"
#include "platform/ui/Property.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::migration {

class IncomingUser {
public:
    // Bits of userConflictState: which of the names for import an account
    // of this computer already has.
    enum ConflictBits : std::uint64_t { kConflictShortName = 1, kConflictFullName = 2 };

    // `targetUsers`: this computer's accounts the names are checked against.
    IncomingUser(std::string name, std::string fullName, bool administrator,
                 std::vector<directory::UserRecord> targetUsers);

    const std::string& name() const { return name_; }
    const std::string& fullName() const { return fullName_; }
    // The display name: the full name, else the short name.
    std::string displayName() const { return fullName_.empty() ? name_ : fullName_; }
    bool isAdministrator() const { return administrator_; }
    bool shouldBePromoted() const { return promoted_; }

    // The account's home on the source, as the source names it (a device
    // path for a sharing-only account), and its user id there.
    const std::string& relativeHomeDir() const { return relativeHomeDir_; }
    std::int64_t uid() const { return uid_; }
    void setSourceAccount(std::string relativeHomeDir, std::int64_t uid) {
        relativeHomeDir_ = std::move(relativeHomeDir);
        uid_ = uid;
    }
    void setShouldBePromoted(bool promoted) { promoted_ = promoted; }

    // The names the account is made under; edited by the person.
    ui::Property<std::string> shortNameForImport{std::string(), ui::Affinity::AnyThread};
    ui::Property<std::string> longNameForImport{std::string(), ui::Affinity::AnyThread};
    void resetNamesForImport();

    // Recomputed on every change of the names for import.
    std::uint64_t userConflictState() const;
    bool shortNameHasConflictWithOtherShortName() const;
    // The short name for import is exactly an existing account's: the
    // incoming account may take that account's place.
    bool allowOverwriteOfConflictedShortName() const;
    // The account it clashes with is an administrator.
    bool isConflictingWithAnAdmin() const;

    bool shouldOverwriteConflictedShortName() const;
    void setShouldOverwriteConflictedShortName(bool overwrite);
    bool shouldPreserveConflictedHomeDirectory() const;
    void setShouldPreserveConflictedHomeDirectory(bool preserve);

    Secret clearPassword() const;
    void setClearPassword(Secret password);
    bool passwordIsTemporary() const;
    void setPasswordIsTemporary(bool temporary);

private:
    void recompute();

    const std::string name_;
    const std::string fullName_;
    const bool administrator_;
    const std::vector<directory::UserRecord> targetUsers_;
    bool promoted_ = false;
    std::string relativeHomeDir_;
    std::int64_t uid_ = 0;

    mutable std::mutex mutex_;
    std::uint64_t conflictState_ = 0;
    bool conflictsWithAdmin_ = false;
    bool overwrite_ = false;
    bool preserveHome_ = false;
    Secret password_;
    bool passwordIsTemporary_ = false;
    ui::Subscription shortNameWatch_;
    ui::Subscription longNameWatch_;
};

}  // namespace platform::migration
