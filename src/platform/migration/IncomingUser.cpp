/*
 * Matches the names an account will be imported under against the accounts already on this
 * computer, and holds the person's choices about a clash. A change of either name property runs
 * recompute(), which rescans the target accounts and stores the result for the query methods to
 * read. The results and the choices share one mutex; the target list is const and is scanned
 * without it.
 */
#include "platform/migration/IncomingUser.h"

namespace platform::migration {

IncomingUser::IncomingUser(std::string name, std::string fullName, bool administrator,
                           std::vector<directory::UserRecord> targetUsers)
    : name_(std::move(name)),
      fullName_(std::move(fullName)),
      administrator_(administrator),
      targetUsers_(std::move(targetUsers)) {
    // Both names are filled in before the watches exist, so these writes start no scan; the
    // recompute() below gives the first state.
    shortNameForImport.set(name_);
    longNameForImport.set(fullName_);
    recompute();
    shortNameWatch_ = shortNameForImport.observe([this](const std::string&) { recompute(); });
    longNameWatch_ = longNameForImport.observe([this](const std::string&) { recompute(); });
}

void IncomingUser::resetNamesForImport() {
    shortNameForImport.set(name_);
    longNameForImport.set(fullName_);
}

void IncomingUser::recompute() {
    const std::string shortName = shortNameForImport();
    const std::string longName = longNameForImport();
    std::uint64_t state = 0;
    bool admin = false;
    for (const auto& user : targetUsers_) {
        // An empty name clashes with nothing, even when an account's own name is empty too.
        const bool shortClash = !shortName.empty() && user.shortName == shortName;
        const bool longClash = !longName.empty() && user.fullName == longName;
        // The bits gather over the whole list: a short name held by one account and a full name
        // held by another give 1 | 2 = 3.
        if (shortClash) state |= kConflictShortName;
        if (longClash) state |= kConflictFullName;
        // An administrator matched by full name alone sets the flag as well.
        if ((shortClash || longClash) && user.administrator) admin = true;
    }
    // Locked for the store alone, so both results change together and readers do not wait for the
    // scan.
    std::lock_guard lock(mutex_);
    conflictState_ = state;
    conflictsWithAdmin_ = admin;
}

std::uint64_t IncomingUser::userConflictState() const {
    std::lock_guard lock(mutex_);
    return conflictState_;
}

bool IncomingUser::shortNameHasConflictWithOtherShortName() const {
    return (userConflictState() & kConflictShortName) != 0;
}

bool IncomingUser::allowOverwriteOfConflictedShortName() const { return shortNameHasConflictWithOtherShortName(); }

bool IncomingUser::isConflictingWithAnAdmin() const {
    std::lock_guard lock(mutex_);
    return conflictsWithAdmin_;
}

bool IncomingUser::shouldOverwriteConflictedShortName() const {
    std::lock_guard lock(mutex_);
    return overwrite_;
}

void IncomingUser::setShouldOverwriteConflictedShortName(bool overwrite) {
    std::lock_guard lock(mutex_);
    overwrite_ = overwrite;
}

bool IncomingUser::shouldPreserveConflictedHomeDirectory() const {
    std::lock_guard lock(mutex_);
    return preserveHome_;
}

void IncomingUser::setShouldPreserveConflictedHomeDirectory(bool preserve) {
    std::lock_guard lock(mutex_);
    preserveHome_ = preserve;
}

Secret IncomingUser::clearPassword() const {
    std::lock_guard lock(mutex_);
    return password_;
}

void IncomingUser::setClearPassword(Secret password) {
    std::lock_guard lock(mutex_);
    password_ = std::move(password);
}

bool IncomingUser::passwordIsTemporary() const {
    std::lock_guard lock(mutex_);
    return passwordIsTemporary_;
}

void IncomingUser::setPasswordIsTemporary(bool temporary) {
    std::lock_guard lock(mutex_);
    passwordIsTemporary_ = temporary;
}

}  // namespace platform::migration
