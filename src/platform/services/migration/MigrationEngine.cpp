/*
 * Carries one request from check to completion: submit() has plan() turn the request into typed
 * users, claims the single record_ and queues run(), which makes the accounts, copies their homes
 * and ends in finish(). The copy calls fileCopied() after a file, where progress, cancelling,
 * stopping and the scripted link troubles are handled. record_ is shared between the queue and the
 * callers' threads under mutex_, which is not recursive, so keep(), send() and sendState() must be
 * called without it. A record kept on disk while still running is what resumeIfInterrupted() plans
 * again and queues after a restart.
 */
#include "platform/services/migration/MigrationEngine.h"

#include "platform/directory/UserDatabase.h"
#include "platform/directory/UserRecord.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/fs/Root.h"
#include "platform/migration/MigrationBusNames.h"
#include "platform/services/sysadmin/HomeFolders.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform::services::migration {

using namespace platform::migration;
using directory::UserDatabase;
using directory::UserRecord;
using sysadmin::HomeFolders;

namespace {

constexpr std::uint32_t kFirstUserUID = 501;
constexpr std::uint32_t kUsersGID = 100;
// Progress is told at most this often, and after the last file.
constexpr auto kProgressInterval = std::chrono::milliseconds(200);
// The state is kept every this many files, so a restart resumes near where it was.
constexpr std::int64_t kKeepEveryFiles = 100;

Error migrationError(int code, const std::string& text) {
    return Error(kMigrationErrorDomain, code, Value::dictionary({{kErrorLocalizedDescriptionKey, Value(text)}}));
}

// An absent key and a value that is not a string both give an empty string, which plan() takes as
// "not given" when it fills in defaults.
std::string textAt(const Value& value, std::string_view key) {
    const Value* found = value.find(key);
    return found && found->stringValue() ? *found->stringValue() : std::string();
}

// Wall-clock time, used only to stamp an event; intervals are measured with the steady clock,
// which a change of the system's time does not move.
double epochSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Value textArray(const std::vector<std::string>& items) {
    Array out(items.begin(), items.end());
    return Value(std::move(out));
}

}  // namespace

// Loading the kept record starts nothing by itself: an interrupted request goes on only once
// resumeIfInterrupted() is called.
MigrationEngine::MigrationEngine(std::shared_ptr<MigrationSources> sources)
    : sources_(std::move(sources)),
      queue_(DispatchQueue::makeSerial("corvane.platform.migration.engine")),
      record_(MigrationStateStore::load()) {}

// The queued work holds a bare this, so it has to end before the members go. Raising stopping_
// first makes run() give up at its next check, instead of holding the destructor until the whole
// transfer is done.
MigrationEngine::~MigrationEngine() {
    stopping_ = true;
    drain();
}

void MigrationEngine::setEventSink(EventSink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

// Adds up the home of each user of the source, whether or not a request names that user; submit()
// uses the same total for its space check.
std::optional<Value> MigrationEngine::size(const std::string& systemName, Error* error) {
    auto system = sources_->system(systemName);
    if (!system) {
        if (error) *error = migrationError(kMigrationErrorNoSuchSystem, "There is no such source.");
        return std::nullopt;
    }
    TreeSize total;
    Dictionary users;
    for (const auto& user : system->users) {
        const auto home = system->folder() / user.home;
        TreeSize size = MigrationTree::size(home);
        total += size;
        users.emplace(user.shortName, Value::dictionary({{"Bytes", size.bytes},
                                                         {"Files", size.files},
                                                         {"Items", Value(MigrationTree::items(home))}}));
    }
    return Value::dictionary({{"Bytes", total.bytes}, {"Files", total.files}, {"Users", Value(std::move(users))}});
}

std::int64_t MigrationEngine::freeBytes() {
    // A forced number wins over the real disk, so a shortage can be shown on a computer with
    // plenty of space.
    if (auto forced = sources_->capacity()) return *forced;
    struct statvfs info {};
    // When the disk cannot be asked, 0 is reported, and submit() then refuses any request that
    // needs at least one byte.
    if (::statvfs(fs::root().c_str(), &info) != 0) return 0;
    // Blocks open to ordinary users times the fragment size: 1000 blocks of 4096 bytes give
    // 4,096,000. Both are widened first so that the product is made in 64 bits.
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

// Checks the whole request and changes nothing, so one bad user refuses it before any account is
// made. Both submit() and resumeIfInterrupted() pass through here, so a kept request is checked
// again against the sources as they are at that time.
std::optional<MigrationEngine::Plan> MigrationEngine::plan(const Value& request, Error* error) {
    auto bad = [error](const std::string& why) {
        if (error) *error = migrationError(kMigrationErrorBadRequest, why);
        return std::nullopt;
    };
    if (!request.dictionaryValue()) return bad("The request is not a dictionary.");
    auto system = sources_->system(textAt(request, "Source"));
    if (!system) {
        if (error) *error = migrationError(kMigrationErrorNoSuchSystem, "There is no such source.");
        return std::nullopt;
    }
    // The plan holds its own copy of the system, since it is used later on the queue, after this
    // call has returned.
    Plan plan{*system, {}};
    const Value* users = request.find("Users");
    if (!users || !users->arrayValue() || users->arrayValue()->empty()) return bad("The request names no users.");
    for (const Value& item : *users->arrayValue()) {
        const std::string name = textAt(item, "ShortName");
        auto source = std::find_if(system->users.begin(), system->users.end(),
                                   [&](const MigrationSourceUser& user) { return user.shortName == name; });
        if (source == system->users.end()) return bad("The request names a user the source does not have.");
        // Starts from what the request says, with the source's administrator flag as the default;
        // the lines below fill in a name left empty. A user "anna" with no NewShortName stays
        // "anna".
        PlannedUser user{*source, textAt(item, "NewShortName"), textAt(item, "FullName"), source->administrator, {}, {}};
        if (user.newShortName.empty()) user.newShortName = source->shortName;
        if (user.fullName.empty()) user.fullName = source->fullName;
        // Only a key that is present overrides the source, so leaving it out keeps an
        // administrator an administrator, while an explicit false takes the right away.
        if (const Value* admin = item.find("Administrator")) user.administrator = admin->truthValue();
        user.verifier = textAt(item, "Verifier");
        // The text is stored as the account's verifier as it stands, so a value without the
        // leading '$', such as a plain password, is refused here.
        if (!user.verifier.empty() && user.verifier.front() != '$') return bad("A user's new password is not a verifier.");
        if (!UserRecord::isValidShortName(user.newShortName) || user.newShortName == "root" ||
            !UserRecord::isValidFullName(user.fullName))
            return bad("The request names a user that cannot be made.");
        if (const Value* items = item.find("Items")) {
            if (!items->arrayValue()) return bad("A user's items are not a list.");
            for (const Value& entry : *items->arrayValue()) {
                // Items are later joined to both the source home and the new home, so a path
                // leading out of one would also lead out of the other.
                if (!entry.stringValue() || !MigrationTree::staysInside(*entry.stringValue()))
                    return bad("A user's item is not a path inside the user's home.");
                user.items.push_back(*entry.stringValue());
            }
        }
        // An empty item list is kept as it is; copyUser() reads it as the whole home.
        plan.users.push_back(std::move(user));
    }
    return plan;
}

std::optional<Error> MigrationEngine::submit(const Value& request) {
    Error error;
    auto planned = plan(request, &error);
    if (!planned) return error;
    const Value* sizes = nullptr;
    auto sized = size(planned->system.name, &error);
    if (sized) sizes = sized->find("Bytes");
    // A source that cannot be sized counts as needing 0 bytes and passes the check. The need
    // covers all the source's users: with homes of 30 GB and 10 GB, 40 GB must be free even if the
    // request names only one of them.
    const std::int64_t needed = sizes ? wholeNumber(*sizes).value_or(0) : 0;
    if (needed > freeBytes())
        return migrationError(kMigrationErrorInsufficientSpace, "This computer does not have enough space.");
    {
        // The busy check and the new record share one hold of the lock, so no other call can
        // change the record between them.
        std::lock_guard lock(mutex_);
        if (record_.requestState() == MigrationRequestState::Running)
            return migrationError(kMigrationErrorBusy, "A migration is already in progress.");
        const Value* type = request.find("Type");
        auto typeNumber = type ? wholeNumber(*type) : std::nullopt;
        // A fresh record drops the errors, counts and made users of the request before, which
        // would otherwise count towards this one.
        record_ = MigrationEngineRecord{};
        reconnecting_ = false;
        sourceMissing_ = false;
        record_.request = request;
        // The range is checked before the cast, so a number outside 0 to 4, such as 7, or no
        // number at all becomes None and not an invalid enum value.
        record_.requestType = typeNumber && *typeNumber >= 0 && *typeNumber <= 4
                                  ? static_cast<MigrationRequestType>(*typeNumber)
                                  : MigrationRequestType::None;
        if (const Value* combined = request.find("CombinedUpdate")) record_.combinedUpdate = combined->truthValue();
        record_.engineState = MigrationEngineState::Preparing;
    }
    cancelled_ = false;
    // Stored before the work is queued, so that a service that dies right after accepting the
    // request still finds it at the next start.
    keep();
    log_.write(log::Level::Default, fmt::format("Migration from {} submitted for {} users", planned->system.name,
                                                planned->users.size()));
    queue_->async([this, planned = std::move(*planned)]() mutable { run(std::move(planned)); });
    return std::nullopt;
}

// Only a request still marked as running is taken up. The kept list of made users stays in the
// record, which lets makeUser() pass over accounts that already exist from the earlier run.
void MigrationEngine::resumeIfInterrupted() {
    Value request;
    {
        std::lock_guard lock(mutex_);
        if (record_.requestState() != MigrationRequestState::Running) return;
        request = record_.request;
    }
    Error error;
    auto planned = plan(request, &error);
    if (!planned) {
        std::lock_guard lock(mutex_);
        record_.engineState = MigrationEngineState::Failed;
        record_.errors.push_back("The interrupted migration cannot be resumed: " + error.description());
    }
    // Outside the block above because keep() takes the lock itself. The failure is stored, so the
    // next start does not try the same request again.
    if (!planned) return keep();
    log_.write(log::Level::Default, fmt::format("Resuming the interrupted migration from {}", planned->system.name));
    queue_->async([this, planned = std::move(*planned)]() mutable { run(std::move(planned)); });
}

// Only raises a flag; the queue notices it between users, after a file or during a scripted wait.
// finish() reads the flag under the same lock as it sets the outcome, so a cancel during the last
// file still ends the request as cancelled.
bool MigrationEngine::cancel() {
    std::lock_guard lock(mutex_);
    if (record_.requestState() != MigrationRequestState::Running) return false;
    cancelled_ = true;
    log_.write(log::Level::Default, "Migration cancel requested");
    return true;
}

Value MigrationEngine::state() const {
    std::lock_guard lock(mutex_);
    Value value = record_.toValue();
    // The request and the crash note stay the service's own.
    if (auto* dictionary = value.dictionaryValue()) {
        // The source's name, for a client that shows the source system.
        if (const Value* source = record_.request.find("Source"); source && source->stringValue())
            dictionary->insert_or_assign("SourceName", *source);
        // The request can carry the verifiers of new passwords, which would otherwise reach each
        // client that asks for the state.
        dictionary->erase("Request");
        dictionary->erase("Crashed");
    }
    return value;
}

void MigrationEngine::drain() {
    // The queue is serial, so an empty block run in turn returns only after the work queued before
    // it.
    queue_->sync([] {});
}

bool MigrationEngine::acknowledgeCompletion() {
    {
        std::lock_guard lock(mutex_);
        const auto state = record_.requestState();
        if (state == MigrationRequestState::Running) return false;
        // The empty record also clears the restarted mark, so completionAfterRestart() has nothing
        // more to tell.
        record_ = MigrationEngineRecord{};
    }
    keep();
    log_.write(log::Level::Default, "The finished migration was acknowledged");
    // Listeners see the engine idle again, without a source.
    sendState();
    return true;
}

std::optional<Secret> MigrationEngine::accessPointPassword() const {
    std::lock_guard lock(mutex_);
    if (record_.requestState() != MigrationRequestState::Running) return std::nullopt;
    return transferHooks_.accessPointPassword;
}

// Makes all accounts first and copies afterwards. A user that could not be made does not end the
// request: the result of makeUser() is not looked at, and copyUser() skips whoever is missing from
// copiedUsers.
void MigrationEngine::run(Plan plan) {
    const MigrationHooks hooks = sources_->hooks();
    disconnected_ = false;
    sendState();
    if (hooks.accessPoint) send(Value::dictionary({{"Event", kEventAccessPoint}, {"Hosting", true}}));
    {
        // The lock is for accessPointPassword(), which reads these hooks from other threads.
        std::lock_guard lock(mutex_);
        transferHooks_ = MigrationTransferHooks::from(sources_->hooksValue());
    }
    transferHooks_.started([this](const Value& event) { send(event); });
    for (const auto& user : plan.users) {
        if (cancelled_ || stopping_) break;
        makeUser(user);
    }
    // Measured before the first file, as fileCopied() needs the total to tell how far along it is.
    TreeSize total;
    for (const auto& user : plan.users) total += MigrationTree::size(plan.system.folder() / user.source.home);
    {
        std::lock_guard lock(mutex_);
        record_.engineState = MigrationEngineState::Transferring;
        // Counting begins again in each run, a resumed one included, because copyUser() goes
        // through every item from the beginning.
        record_.filesCopied = 0;
        record_.bytesCopied = 0;
    }
    keep();
    sendState();
    started_ = lastEvent_ = std::chrono::steady_clock::now();
    for (const auto& user : plan.users) {
        if (cancelled_ || disconnected_ || stopping_) break;
        copyUser(plan, user, total, hooks);
    }
    // Returning without finish() leaves the stored state as transferring, which is what the next
    // start looks for. A cancelled request does go on to finish(), even while the service stops,
    // so it is not resumed.
    if (stopping_ && !cancelled_) {
        keep();
        log_.write(log::Level::Default, "The migration stops here; the next start resumes it");
        return;
    }
    finish(hooks);
}

// Returns true when the account exists because of this request, whether made now or before an
// interruption. Each failure becomes an error in the record, told in the completion.
bool MigrationEngine::makeUser(const PlannedUser& user) {
    {
        std::lock_guard lock(mutex_);
        // Made before an interruption: made once.
        for (const auto& copied : record_.copiedUsers)
            if (copied.shortName == user.newShortName) return true;
    }
    // Takes the lock itself, so it may only be called after the block above has let it go.
    auto fail = [&](const std::string& why) {
        std::lock_guard lock(mutex_);
        record_.errors.push_back(fmt::format("The user {} could not be made: {}", user.newShortName, why));
        return false;
    };
    Error error;
    // One transaction spans the name check, the choice of uid and the commit, so all three work on
    // the same set of records.
    auto transaction = UserDatabase::begin(&error);
    if (!transaction) return fail(error.description());
    auto& records = transaction->records();
    // Either name being taken is enough to refuse; an incoming user is never merged into an
    // existing one.
    if (std::any_of(records.begin(), records.end(), [&](const UserRecord& existing) {
            return existing.shortName == user.newShortName || existing.fullName == user.fullName;
        }))
        return fail("a user with this name exists");
    if (HomeFolders::entryAt(user.newShortName) != HomeFolders::Entry::Absent)
        return fail("a home folder with this name exists");
    UserRecord record;
    record.shortName = user.newShortName;
    record.fullName = user.fullName;
    record.uid = transaction->nextFreeUID(kFirstUserUID);
    record.gid = kUsersGID;
    record.uuid = UUID::random().string();
    record.home = HomeFolders::systemPathFor(record.shortName);
    record.shell = "/bin/bash";
    record.administrator = user.administrator;
    // The user keeps the password it had on the source, unless the person gave a new one.
    record.passwordVerifier = user.verifier.empty() ? user.source.verifier : user.verifier;
    records.push_back(record);
    if (!HomeFolders::createTemporary(record.shortName, record.uid, record.gid, &error))
        return fail(error.description());
    // The home is still aside at this point, so a failed commit only has to remove that temporary
    // folder and no home is left without a user.
    if (!transaction->commit(&error)) {
        HomeFolders::removeTemporary(record.shortName);
        return fail(error.description());
    }
    if (!HomeFolders::moveIntoPlace(record.shortName, &error)) return fail(error.description());
    {
        std::lock_guard lock(mutex_);
        // This entry does three jobs: it stops a resumed run from making the user again, lets
        // copyUser() copy for it, and keeps finish() from calling the request failed. It is stored
        // at once for the first of these.
        record_.copiedUsers.push_back({record.shortName, record.uid});
    }
    keep();
    log_.write(log::Level::Default, fmt::format("Made the incoming user {} as uid {}", record.shortName, record.uid));
    return true;
}

void MigrationEngine::copyUser(const Plan& plan, const PlannedUser& user, const TreeSize& total,
                               const MigrationHooks& hooks) {
    {
        std::lock_guard lock(mutex_);
        if (std::none_of(record_.copiedUsers.begin(), record_.copiedUsers.end(),
                         [&](const CopiedUser& copied) { return copied.shortName == user.newShortName; }))
            return;
    }
    // The home is the one the database names for that user, never one from the request.
    auto target = UserDatabase::userWithShortName(user.newShortName);
    // The path is about to be placed under the root, so an empty or relative home is recorded as
    // an error and nothing is copied for this user.
    if (!target || target->home.empty() || target->home.front() != '/') {
        std::lock_guard lock(mutex_);
        record_.errors.push_back(fmt::format("The home of {} is unknown", user.newShortName));
        return;
    }
    const auto home = fs::underRoot(target->home);
    const auto sourceHome = plan.system.folder() / user.source.home;
    std::vector<std::string> items = user.items;
    // One empty item stands for the whole home, so the loop below needs no separate case. An item
    // "Documents" goes from the source's Documents to the new home's Documents.
    if (items.empty()) items.push_back({});
    for (const auto& item : items) {
        const auto from = item.empty() ? sourceHome : sourceHome / item;
        const auto to = item.empty() ? home : home / item;
        auto result = MigrationTree::copy(from, to, target->uid, target->gid,
                                          [&](std::int64_t bytes) { return fileCopied(bytes, total, hooks); });
        {
            std::lock_guard lock(mutex_);
            record_.errors.insert(record_.errors.end(), result.errors.begin(), result.errors.end());
            record_.warnings.insert(record_.warnings.end(), result.warnings.begin(), result.warnings.end());
        }
        // fileCopied() asked for the copy to end, so the user's remaining items are left too;
        // errors on single files do not stop the loop.
        if (result.stopped) break;
    }
    // Flushes the file system that holds the new home before the request can be stored as
    // finished. O_NOFOLLOW refuses a home that is itself a symbolic link; if the open fails, the
    // flush is skipped.
    int fd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// Called on the queue after each file; returning false ends the copy. The counts change under the
// lock, while storing, sending and waiting happen after it is released.
bool MigrationEngine::fileCopied(std::int64_t bytes, const TreeSize& total, const MigrationHooks& hooks) {
    std::int64_t files = 0;
    Value progress;
    bool keepNow = false;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        record_.filesCopied += 1;
        record_.bytesCopied += bytes;
        files = record_.filesCopied;
        keepNow = files % kKeepEveryFiles == 0;
        // The last file is told even inside the interval, so that a client can see the count reach
        // the total.
        if (now - lastEvent_ >= kProgressInterval || files == total.files) {
            lastEvent_ = now;
            const double fraction =
                total.bytes > 0 ? static_cast<double>(record_.bytesCopied) / static_cast<double>(total.bytes) : 1.0;
            const double elapsed = std::chrono::duration<double>(now - started_).count();
            // Assumes the pace so far holds: 10 seconds at a fraction of 0.25 gives 10 / 0.25 - 10
            // = 30 seconds left. With nothing copied yet the result is -1, which the event tells
            // as 0.
            const double remaining = fraction > 0 ? elapsed / fraction - elapsed : -1.0;
            progress = Value::dictionary({{"Event", kEventProgress},
                                          {"FilesCopied", files},
                                          {"BytesCopied", record_.bytesCopied},
                                          {"TotalFiles", total.files},
                                          {"TotalBytes", total.bytes},
                                          {"Fraction", std::min(fraction, 1.0)},
                                          {"SecondsRemaining", std::max(remaining, 0.0)},
                                          {"Time", epochSeconds()}});
        }
    }
    if (keepNow) keep();
    if (!progress.isNull()) send(progress);
    if (hooks.crashAfterFiles && files == *hooks.crashAfterFiles) {
        bool crashNow = false;
        {
            // Counting starts over after a restart, so the same file number comes round again; the
            // stored mark lets the resumed run pass it without ending a second time.
            std::lock_guard lock(mutex_);
            crashNow = !record_.crashed;
            record_.crashed = true;
        }
        if (crashNow) {
            keep();
            log_.write(log::Level::Error, "The migration framework ends here, as its file asks");
            // Ends the process without running destructors, so the record just stored still shows
            // a running request, as after a real crash.
            std::_Exit(70);
        }
    }
    // A silent framework: nothing more is said until the request is cancelled.
    if (transferHooks_.stallsAfter(files)) {
        log_.write(log::Level::Default, fmt::format("The migration framework falls silent after {} files, as its file asks", files));
        while (!cancelled_ && !stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Handed to the waits below, so that a cancel or a stopping service can cut them short.
    const MigrationTransferHooks::Interrupted interrupted = [this] { return cancelled_ || stopping_; };
    if (!transferHooks_.fileCopied(files, [this](const Value& event) { send(event); }, interrupted)) {
        // Needs no lock, as only work on the queue touches this flag; the record after it does.
        disconnected_ = true;
        std::lock_guard lock(mutex_);
        record_.errors.push_back("The source is no longer connected.");
        return false;
    }
    if (hooks.disconnectAfterFiles && files == *hooks.disconnectAfterFiles) {
        send(Value::dictionary({{"Event", kEventReconnecting}, {"Reconnected", false}}));
        // With a source that comes back, the copy pauses between the two events and then goes on
        // with the next file; otherwise the request ends here as disconnected.
        if (hooks.reconnect) MigrationTransferHooks::wait(transferHooks_.sourceAway, interrupted);
        if (!hooks.reconnect) {
            disconnected_ = true;
            std::lock_guard lock(mutex_);
            record_.errors.push_back("The source is no longer connected.");
            return false;
        }
        send(Value::dictionary({{"Event", kEventReconnecting}, {"Reconnected", true}}));
    }
    MigrationTransferHooks::wait(transferHooks_.perFile, interrupted);
    return !cancelled_ && !stopping_;
}

void MigrationEngine::finish(const MigrationHooks& hooks) {
    Value event;
    {
        std::lock_guard lock(mutex_);
        record_.errors.insert(record_.errors.end(), hooks.errors.begin(), hooks.errors.end());
        record_.warnings.insert(record_.warnings.end(), hooks.warnings.begin(), hooks.warnings.end());
        record_.restartRequired = hooks.restartRequired;
        // Cancelling comes before failing, so a cancelled request is told as such even if the
        // source was lost too. Errors on single files do not make it fail: it completes if the
        // link held and at least one user was made.
        if (cancelled_) {
            record_.engineState = MigrationEngineState::Cancelled;
        } else if (disconnected_ || record_.copiedUsers.empty()) {
            record_.engineState = MigrationEngineState::Failed;
        } else {
            record_.engineState = MigrationEngineState::Completed;
        }
        // Built under the same hold of the lock as the outcome, so the event and the record agree.
        event = completionEvent(hooks);
    }
    // Stored before anyone is told, so a listener that restarts the service on hearing the
    // completion finds the final state on disk.
    keep();
    log_.write(log::Level::Default, fmt::format("Migration ended: {}", event.find("RequestState")->description()));
    sendState();
    send(event);
}

Value MigrationEngine::completionEvent(const MigrationHooks& hooks) const {
    return Value::dictionary({{"Event", kEventCompleted},
                              {"RequestState", static_cast<std::int64_t>(record_.requestState())},
                              {"Errors", textArray(record_.errors)},
                              {"Warnings", textArray(record_.warnings)},
                              {"QuarantinedApplications", textArray(hooks.quarantinedApplications)},
                              {"RestartRequired", record_.restartRequired},
                              {"Findings", transferHooks_.codedFindings()},
                              {"FilesCopied", record_.filesCopied},
                              {"BytesCopied", record_.bytesCopied}});
}

// Moves the request from "asks for a restart" to "restarted", the mark completionAfterRestart()
// looks for. A second call changes nothing, as restartRequired is already false.
void MigrationEngine::restartPrepared() {
    {
        std::lock_guard lock(mutex_);
        if (record_.requestState() != MigrationRequestState::Succeeded || !record_.restartRequired) return;
        record_.restartRequired = false;
        record_.restarted = true;
    }
    keep();
    log_.write(log::Level::Default, "The migration's restart is prepared: the request ends after it");
}

// Rebuilds the events from the two flags send() keeps, so a late client learns of a condition
// whose event it missed.
std::vector<Value> MigrationEngine::standingLinkEvents() const {
    std::lock_guard lock(mutex_);
    std::vector<Value> events;
    if (record_.requestState() != MigrationRequestState::Running) return events;
    if (reconnecting_) events.push_back(Value::dictionary({{"Event", kEventReconnecting}, {"Reconnected", false}}));
    if (sourceMissing_) events.push_back(Value::dictionary({{"Event", kEventSourceMissing}, {"Missing", true}}));
    return events;
}

std::optional<Value> MigrationEngine::completionAfterRestart() const {
    const MigrationHooks hooks = sources_->hooks();
    std::lock_guard lock(mutex_);
    if (!record_.restarted || record_.requestState() != MigrationRequestState::Succeeded) return std::nullopt;
    Value event = completionEvent(hooks);
    // Nothing but the outcome is asked for again after the restart.
    event["RestartRequired"] = false;
    return event;
}

void MigrationEngine::keep() {
    // Saving works on a copy, so the lock is not held during the disk write. A failed save is only
    // logged: the request goes on, but a restart would find the older state.
    MigrationEngineRecord copy;
    {
        std::lock_guard lock(mutex_);
        copy = record_;
    }
    Error error;
    if (!MigrationStateStore::save(copy, &error))
        log_.write(log::Level::Error, "The migration state cannot be kept: " + error.description());
}

void MigrationEngine::send(const Value& event) {
    const std::string told = textAt(event, "Event");
    EventSink sink;
    {
        std::lock_guard lock(mutex_);
        // The sink is copied and called after the lock is released, so a listener may call back
        // into state() or cancel() without a deadlock.
        sink = sink_;
        if (told == kEventReconnecting) {
            const Value* back = event.find("Reconnected");
            // An event without "Reconnected" counts as the source still being away, while one
            // without "Missing" below counts as the source being there.
            reconnecting_ = !(back && back->truthValue());
        } else if (told == kEventSourceMissing) {
            const Value* missing = event.find("Missing");
            sourceMissing_ = missing && missing->truthValue();
        }
    }
    if (sink) sink(event);
}

void MigrationEngine::sendState() {
    Value event;
    {
        std::lock_guard lock(mutex_);
        event = Value::dictionary({{"Event", kEventStateChanged},
                                   {"EngineState", static_cast<std::int64_t>(record_.engineState)},
                                   {"RequestState", static_cast<std::int64_t>(record_.requestState())}});
    }
    send(event);
}

}  // namespace platform::services::migration
