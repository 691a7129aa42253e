/*
 * Keeps the record of which setup is to run and manages the account that setup runs as. establish
 * stores the kinds of setup in the daemon's state, and recordedTypes reads them back, with a
 * resume record taking precedence. For the account, the constructor draws one random password and
 * has its verifier computed on another thread. prepare, password and finish then go through
 * updateSetupUser under mutex_, which creates the account, puts the verifier in or clears it.
 */
#include "platform/services/sysadmin/SetupSession.h"

#include "platform/directory/PasswordVerifier.h"
#include "platform/directory/UserDatabase.h"
#include "platform/foundation/UUID.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/Root.h"
#include "platform/services/sysadmin/MarkerFiles.h"

#include <algorithm>
#include <limits>
#include <sys/random.h>

namespace platform::services::sysadmin {

using directory::UserDatabase;
using directory::UserRecord;

namespace {

// The largest "AdditionalInfo" establish accepts: 256 entries pass, 257 are refused.
constexpr std::size_t kMaxInfoEntries = 256;

Secret randomPassword() {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789-_";
    unsigned char bytes[24];
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked for, or fail when interrupted; the loop goes on
    // until all 24 are filled.
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
    }
    std::string text;
    // The subtraction leaves out the terminating NUL, so 59 characters remain: a byte of 60 gives
    // index 1, "B".
    for (unsigned char byte : bytes)
        text += alphabet[byte % (sizeof alphabet - 1)];
    Secret secret(text);
    // The Secret is made first; then the plain text and the bytes it came from are wiped.
    secureWipe(text.data(), text.size());
    secureWipe(bytes, sizeof bytes);
    return secret;
}

// Missing, non-integer and negative values all read as 0, so a stored -1 does not turn into a huge
// unsigned number.
std::uint64_t unsignedOf(const Value* value) {
    if (!value)
        return 0;
    auto integer = value->integerValue();
    return integer && *integer > 0 ? static_cast<std::uint64_t>(*integer) : 0;
}

// A stored uid; 0 (nobody) for what is no uid of a user.
std::uint32_t uidOf(const Value* value) {
    std::uint64_t uid = unsignedOf(value);
    // Compared while still 64 bits wide: narrowing first would turn 4294967797 into 501, another
    // user's uid.
    return uid < SetupSession::kNoUID ? static_cast<std::uint32_t>(uid) : 0;
}

SetupSession::Types typesFrom(const Value& record) {
    SetupSession::Types types;
    const Value* success = record.find("Success");
    // A record without "Success" counts as successful. An explicit false drops everything else
    // read here, the target uid included.
    types.success = success ? success->truthValue() : true;
    types.primaryType = unsignedOf(record.find("PrimaryType"));
    types.secondaryType = unsignedOf(record.find("SecondaryType"));
    types.targetUID = uidOf(record.find("TargetUID"));
    if (const Value* info = record.find("AdditionalInfo"); info && info->dictionaryValue())
        types.additionalInfo = *info;
    if (!types.success)
        return SetupSession::Types{};
    return types;
}

}  // namespace

// The task gets its own copies of the password and the wait and does not touch this object. Both
// members must be initialised before verifier_, whose initialiser reads them. The future is shared
// because updateSetupUser calls get more than once.
SetupSession::SetupSession(SysadminState& state)
    : state_(state),
      password_(randomPassword()),
      verifierMade_(BoundedWait::make(kVerifierWait)),
      verifier_(std::async(std::launch::async, [password = password_, made = verifierMade_] {
                    auto verifier = directory::PasswordVerifier::make(password);
                    made->signal();
                    return verifier;
                }).share()) {}

// (The future's destructor waits for a verifier still being made.)
SetupSession::~SetupSession() = default;

// Waits on the bounded wait the task signals, without taking mutex_. updateSetupUser instead
// blocks on the future until the verifier is made.
bool SetupSession::awaitVerifier() const { return verifierMade_->wait(); }

std::uint32_t SetupSession::setupUID() {
    auto uid = SysadminAnswers::value("SetupUserUID");
    // Root's 0 and 0xFFFFFFFF, which is (uid_t)-1 and stands for no user in system calls, both
    // fall back to the default.
    if (uid && uid->integerValue() && *uid->integerValue() > 0 && *uid->integerValue() < 0xFFFFFFFFLL)
        return static_cast<std::uint32_t>(*uid->integerValue());
    return kDefaultSetupUID;
}

SetupSession::Types SetupSession::drummetUser() const { return recordedTypes(state_); }

// What establish stored goes before the "DrummetUser" answer, and without either the defaults
// remain. The resume record is consulted last and replaces the kinds of setup while keeping the
// target and the additional information.
SetupSession::Types SetupSession::recordedTypes(const SysadminState& state) {
    Types recorded;
    if (auto established = state.value("SetupSession"); established && established->dictionaryValue())
        recorded = typesFrom(*established);
    else if (auto answered = SysadminAnswers::value("DrummetUser"); answered && answered->dictionaryValue())
        recorded = typesFrom(*answered);
    if (auto resumed = resumedTypes(recorded))
        return *resumed;
    return recorded;
}

std::optional<SetupSession::Types> SetupSession::resumedTypes(const Types& recorded) {
    auto resume = MarkerFiles::readResume();
    if (!resume || !resume->reason)
        return std::nullopt;
    Types types;
    if (*resume->reason == "MigrationCompleted")
        types.secondaryType = kResumeSecondaryType;
    else if (*resume->reason == "SystemUpdated")
        types.secondaryType = kResumeAfterUpdateSecondaryType;
    else if (*resume->reason == "SystemForceUpdated")
        types.secondaryType = kResumeAfterMandatoryUpdateSecondaryType;
    else
        return std::nullopt;  // no valid reason: nothing resumes (the application says so)
    types.success = true;
    types.primaryType = 0;  // the setup user's own setup, as at first boot
    // Only the kinds change: with a recorded primary type of 2 and target 501,
    // "MigrationCompleted" gives primary type 0, the resume secondary type and still target 501.
    types.targetUID = recorded.targetUID;
    // Must be a dictionary before the migration mode is stored in it under a key. A negative mode
    // is left out.
    types.additionalInfo = recorded.additionalInfo.dictionaryValue() ? recorded.additionalInfo : Value::dictionary();
    if (resume->migrationMode && *resume->migrationMode >= 0)
        types.additionalInfo[kResumeMigrationModeKey] = *resume->migrationMode;
    return types;
}

bool SetupSession::establish(std::uint64_t primaryType, std::uint64_t secondaryType, const Value& additionalInfo,
                             std::uint32_t targetUID) {
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The record holds signed 64-bit integers. A larger type would be stored as a negative number
    // and read back by unsignedOf as 0, so it is refused here.
    if (primaryType > kLargest || secondaryType > kLargest || targetUID == kNoUID)
        return false;
    // Null means no additional information and leaves the entry out; anything else has to be a
    // dictionary.
    if (!additionalInfo.isNull() && (!additionalInfo.dictionaryValue() || additionalInfo.size() > kMaxInfoEntries))
        return false;
    Value record = Value::dictionary({{"Success", true},
                                      {"PrimaryType", static_cast<std::int64_t>(primaryType)},
                                      {"SecondaryType", static_cast<std::int64_t>(secondaryType)},
                                      {"TargetUID", static_cast<std::int64_t>(targetUID)}});
    if (!additionalInfo.isNull())
        record["AdditionalInfo"] = additionalInfo;
    return state_.set("SetupSession", std::move(record));
}

// After finish has cleared the verifier, a call here puts it back, so the password opens the
// account again as long as the record exists.
std::optional<Secret> SetupSession::password() {
    std::lock_guard lock(mutex_);
    // Best effort: without a setup account (or database) there is nothing to
    // bring up to date, and the password is still the session's.
    updateSetupUser(false, true);
    return password_;
}

bool SetupSession::prepare() {
    std::lock_guard lock(mutex_);
    return updateSetupUser(true, true);
}

bool SetupSession::finish() {
    std::lock_guard lock(mutex_);
    return updateSetupUser(false, false);
}

// The three callers differ in their flags: prepare creates the account if needed and sets the
// verifier, password sets it on an existing account only, finish clears it. Changes are made to
// the transaction's records and take effect through the commit at the end.
bool SetupSession::updateSetupUser(bool create, bool withPassword) {
    auto transaction = UserDatabase::begin();
    if (!transaction)
        return false;
    auto& records = transaction->records();
    std::uint32_t uid = setupUID();
    auto it = std::find_if(records.begin(), records.end(), [&](const UserRecord& r) { return r.uid == uid; });
    if (it == records.end()) {
        // With no account, finish has nothing to close and succeeds, while password's update
        // reports false, which password ignores.
        if (!create)
            return !withPassword;  // no setup account: nothing to open or close
        UserRecord record;
        record.shortName = kSetupUserName;
        record.fullName = "Setup User";
        record.uid = uid;
        record.gid = uid;
        record.uuid = UUID::random().string();
        record.home = kSetupHome;
        record.shell = "/usr/bin/false";
        records.push_back(record);
        // push_back may move the records to new memory, so the iterator is taken again.
        it = records.end() - 1;
        // The home is made before the commit, open to its owner alone. It is given to the setup
        // user only when the daemon runs as root, since changing an owner needs that privilege.
        fs::createDirectories(fs::underRoot(kSetupHome), 0700,
                              ::geteuid() == 0 ? fs::Owner{uid, uid} : fs::Owner{});
    }
    if (withPassword) {
        // The session's password never changes, so its one verifier stays
        // the right one: a record that holds it is up to date.
        const auto& verifier = verifier_.get();
        if (!verifier)
            return false;
        // Spares password a write to the database on repeated calls. prepare goes on to the
        // commit, as it may just have added the record.
        if (it->passwordVerifier == *verifier && !create)
            return true;
        it->passwordVerifier = *verifier;
    } else {
        it->passwordVerifier.clear();
    }
    return transaction->commit();
}

}  // namespace platform::services::sysadmin
