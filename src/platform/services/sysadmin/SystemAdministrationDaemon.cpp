/*
 * Serves the setup program's privileged operations on the bus and hands each one to a helper that
 * does the work. The constructor registers the operations in groups, and start opens the bus once
 * the verifier, leftover accounts and migration credentials are dealt with. A call passes the
 * mayCall gate, which records its sender, then the scripted-failure test in serve, then its
 * handler, which may narrow the right further. Calls back to the application go to the recorded
 * sender. SwitchTarget in the state file links a user switch to what that user may fetch
 * afterwards.
 */
#include "platform/services/sysadmin/SystemAdministrationDaemon.h"

#include "platform/services/sysadmin/CloudPasswordReset.h"

#include "platform/beta/BetaProgramService.h"
#include "platform/build/BuildInfo.h"
#include "platform/devicelocating/DeviceLocating.h"
#include "platform/directory/DirectoryBusNames.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/ipc/IpcError.h"
#include "platform/proximity/ProximityMessageSession.h"
#include "platform/services/sysadmin/DiskUnlockUsersFile.h"
#include "platform/storage/DiskEncryptionBusNames.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unistd.h>

namespace platform::services::sysadmin {

using platform::ipc::CallContext;
using platform::ipc::In;
using platform::ipc::Out;
using platform::ipc::Reply;
using platform::ipc::SecretDictionary;
using platform::ipc::WireType;
using std::int32_t;
using std::int64_t;
using std::uint32_t;
using std::uint64_t;

namespace {

using Object = Value;
using Password = std::optional<Secret>;
using NilError = std::optional<Error>;

// What other local users may call, for the per-user run after the switch.
const char* const kPerUserMembers[] = {"retrieveAnalyticsDataWithCompletionBlock_",
                                       "writeMiniDrummetCookieForUser_completion_", "setDidRunFLOCookie_",
                                       "removeLanguageChooserCookie_", "retrieveMessageSessionWithCompletion_",
                                       "prepareForCorvaneAccountSignInWithCompletion_"};

// The program whose internal builds may switch servers.
constexpr const char* kSetupApplicationIdentifier = "corvane.Arvenel";

// The target the setup application names when no account exists to move to.
constexpr uint32_t kNoUserToMoveTo = 2147483647;
// Counts the top-level entries of the array to preserve: 64 are stored, 65 are refused.
constexpr std::size_t kMaxAnalyticsEntries = 64;
// Counted in bytes, so text with multi-byte characters reaches the bound with fewer than 256
// characters.
constexpr std::size_t kMaxIdentifierBytes = 256;

// Takes 1 to 256 bytes of letters, digits, dot, underscore, hyphen and space; a slash or a line
// break fails. Both parts of a server switch must pass, as one becomes a key and the other a value
// in the state file. True also means that stringValue() is not null, which the handler relies on
// when it dereferences it.
bool isIdentifier(const Value& value) {
    const std::string* text = value.stringValue();
    return text && !text->empty() && text->size() <= kMaxIdentifierBytes &&
           std::all_of(text->begin(), text->end(), [](char c) {
               // std::isalnum is undefined for negative arguments other than EOF, and a plain char
               // above 127 can be negative, so the byte is made unsigned first.
               unsigned char u = static_cast<unsigned char>(c);
               return std::isalnum(u) || c == '.' || c == '_' || c == '-' || c == ' ';
           });
}

// Looser than isIdentifier: empty text and any characters pass, and just the type and the length
// are bounded. A true result lets the caller dereference stringValue().
bool isShortText(const Value& value) {
    const std::string* text = value.stringValue();
    return text && text->size() <= kMaxIdentifierBytes;
}

// Its callers take an empty result as a refusal, so a value that is no whole number is not
// mistaken for 0.
std::optional<int64_t> numberOf(const Value& value) { return wholeNumber(value); }

}  // namespace

// The setup user's uid is taken once, here. A later change of the answers file does not alter whom
// isPrivileged lets in until the daemon is constructed again.
SystemAdministrationDaemon::SystemAdministrationDaemon()
    : interface_(std::make_shared<platform::ipc::ExportedInterface>(kInterfaceName)),
      setupUID_(SetupSession::setupUID()) {
    // All handlers are in place before start hands the interface to the host, so the first request
    // already finds every operation.
    registerSessionOperations();
    registerAccountOperations();
    registerSettingsOperations();
    registerMarkerOperations();
    registerOtherOperations();
}

// The handlers capture this and use its members, so the host is stopped while those members still
// exist.
SystemAdministrationDaemon::~SystemAdministrationDaemon() { stop(); }

// The order of the steps matters: whatever a request could see or use is settled before the host
// starts at the end. A verifier that is late is logged and does not stop the start; the result is
// that of host_.start alone.
bool SystemAdministrationDaemon::start(const std::string& busAddress, Error* error) {
    // The setup user's verifier costs tens of milliseconds of processor and
    // megabytes of new memory. Made before the daemon takes requests, the
    // first boot's first request never waits for it, and it is not made
    // while the setup program starts: made beside that start, it slowed it.
    if (!session_.awaitVerifier())
        log_.write(platform::log::Level::Error, "The setup user's verifier was not made within its bound");
    // No caller may see what a creation cut short by the daemon's end left.
    accounts_.undoInterruptedCreations();
    // Taken before any request can ask for it. When there is nothing to take, the member stays
    // empty and getSWAdminCredentials: answers an empty dictionary.
    migrationCredentials_ = MigrationCredentialsFile::take(log_);
    {
        // Set before the host runs, because a user creation may reach noteUserAdded as soon as
        // requests come in, and that reads the address under this same mutex.
        std::lock_guard lock(userAddedMutex_);
        busAddress_ = busAddress;
    }
    return host_.start(
        {kServiceName, kObjectPath, busAddress, nullptr}, interfaces(),
        [this](const CallContext& caller) {
            // A refused call returns before the sender is recorded, so it cannot become the
            // application that callApp addresses. Each accepted call, on whichever of the
            // interfaces, replaces the sender recorded before it.
            if (!mayCall(caller.uid, caller.interfaceName, caller.member))
                return false;
            std::lock_guard lock(mutex_);
            lastCaller_ = caller.sender;
            return true;
        },
        log_, error);
}

// The directory and the disk encryption are exported beside the daemon's own interface and pass
// through the same gate, which tells them apart by the interface name.
std::vector<std::shared_ptr<const platform::ipc::ExportedInterface>> SystemAdministrationDaemon::interfaces() const {
    return {interface_, directory_.exported(), diskEncryption_.exported()};
}

void SystemAdministrationDaemon::stop() { host_.stop(); }

void SystemAdministrationDaemon::setDisconnectedHandler(std::function<void()> handler) {
    host_.setDisconnectedHandler(std::move(handler));
}

// A caller running as the daemon's own user can do nothing through it that
// it could not do itself: a sandbox run by an ordinary user works as on a
// real machine, where the daemon runs as root.
bool SystemAdministrationDaemon::isPrivileged(uid_t uid) const {
    // With the setup user at 248 and a daemon run by uid 1000, the uids 0, 248 and 1000 pass and
    // 1001 does not.
    return uid == 0 || uid == setupUID_ || uid == ::geteuid();
}

// Widens the privileged set by one user, the one last written to SwitchTarget. The value is read
// at each call, so a new switch moves the right to the new user and takes it from the one before.
bool SystemAdministrationDaemon::isSwitchTargetOrPrivileged(uid_t uid) const {
    if (isPrivileged(uid))
        return true;
    auto target = state_.value("SwitchTarget");
    // A caller whose uid could not be told is ruled out before the comparison, so no stored number
    // can match it. The uid is widened to the signed 64-bit type in which the state keeps it.
    return uid != CallContext::kUnknownUid && target && target->integerValue() == static_cast<int64_t>(uid);
}

// The rule for the daemon's own interface: privileged callers may use all of it, other known users
// what kPerUserMembers lists. The list holds names as they travel on the bus, with an underscore
// for each colon of the selector, so setDidRunFLOCookie: is listed as setDidRunFLOCookie_. An
// operation meant for ordinary users needs an entry there besides its serve call.
bool SystemAdministrationDaemon::mayCall(uid_t uid, const std::string& member) const {
    if (isPrivileged(uid))
        return true;
    return uid != CallContext::kUnknownUid &&
           std::find(std::begin(kPerUserMembers), std::end(kPerUserMembers), member) != std::end(kPerUserMembers);
}

// Picks the rule by interface. An empty name counts as the daemon's own interface, since a D-Bus
// method call may leave the interface out. For an ordinary user an interface that is none of the
// three is refused by the last line.
bool SystemAdministrationDaemon::mayCall(uid_t uid, const std::string& interfaceName, const std::string& member) const {
    if (interfaceName.empty() || interfaceName == kInterfaceName)
        return mayCall(uid, member);
    if (isPrivileged(uid))
        return true;
    // The directory and the disk-encryption service themselves refuse a
    // question or change about anyone but the caller.
    if (uid == CallContext::kUnknownUid) return false;
    // Of the directory's members an ordinary user gets the password check alone. Returning here
    // keeps the member from being tested against the disk encryption's list.
    if (interfaceName == directory::kDirectoryInterfaceName) return member == directory::kVerifyPasswordMember;
    return interfaceName == storage::kDiskEncryptionInterfaceName && DiskEncryptionInterface::isOwnAccountMember(member);
}

// Hands out a copy, so the lock is not held while the application is being called.
std::string SystemAdministrationDaemon::lastCaller() const {
    std::lock_guard lock(mutex_);
    return lastCaller_;
}

// Registers one operation with the scripted-failure test in front of its handler. The types in In
// and Out fix the handler's signature: the caller, then the arguments, then the reply. secretKeys
// goes on to the interface with the registration and is empty for operations that carry no secrets
// in dictionaries.
template <typename... I, typename... O, typename F>
void SystemAdministrationDaemon::serve(const char* selector, In<I...> in, Out<O...> out, F handler,
                                       std::vector<std::string> secretKeys) {
    // The lambda keeps the selector as a bare pointer, so it must outlive the interface; string
    // literals and the static marker table do.
    interface_->on(
        selector, in, out,
        [selector, handler = std::move(handler)](const CallContext& caller, I... arguments, Reply<O...> reply) {
            // Tested at each call and not at registration, so a change to "Fail" in the answers
            // file takes effect while the daemon runs. A listed operation does none of its work.
            if (SysadminAnswers::isScriptedToFail(selector)) {
                reply.fail(kScriptedFailure, std::string(selector) + " is scripted to fail");
                return;
            }
            // The arguments arrived by value and are moved on, which spares another copy of
            // dictionaries that may hold passwords.
            handler(caller, std::move(arguments)..., std::move(reply));
        },
        std::move(secretKeys));
}

// Asks the application a question. Its callers read the answer with std::get by the type they name
// in replyTypes, so the two have to be changed together. Without a recorded sender or a listener,
// onError runs before this function returns; otherwise the answer or the error comes through the
// handlers given to the listener.
void SystemAdministrationDaemon::callApp(const char* member, std::vector<WireType> replyTypes,
                                         platform::ipc::ReplyHandler onReply, platform::ipc::ErrorHandler onError) {
    std::string target = lastCaller();
    if (target.empty() || !host_.listener()) {
        onError(platform::ipc::IpcError::make(platform::ipc::IpcError::ServiceUnavailable, "No application to call"));
        return;
    }
    host_.listener()->callPeer(
        target, kAppObjectPath, kAppInterfaceName,
        platform::ipc::Call{member, {}, std::move(replyTypes), platform::ipc::kDefaultCallTimeout}, std::move(onReply),
        std::move(onError));
}

void SystemAdministrationDaemon::callApp(const char* member, platform::ipc::Arguments arguments) {
    std::string target = lastCaller();
    if (target.empty() || !host_.listener()) {
        log_.write(platform::log::Level::Error, fmt::format("No application to call for {}", member));
        return;
    }
    host_.listener()->callPeer(
        target, kAppObjectPath, kAppInterfaceName,
        platform::ipc::Call{member, std::move(arguments), {}, platform::ipc::kDefaultCallTimeout},
        [](platform::ipc::Arguments) {},
        [this, member = std::string(member)](const Error&) {
            log_.write(platform::log::Level::Error, fmt::format("The application did not take {}", member));
        });
}

// ---------------------------------------------------------------------------

void SystemAdministrationDaemon::registerSessionOperations() {
    // The answer is fixed. What the call leaves behind is made by the gate: its sender becomes the
    // application that callApp addresses.
    serve("establishConnection:", In<>{}, Out<bool>{}, [](const CallContext&, Reply<bool> reply) { reply(true); });
    serve("setTestingModeEnablement:", In<bool>{}, Out<>{}, [this](const CallContext&, bool enabled, Reply<> reply) {
        state_.set("TestingMode", enabled);
        reply();
    });
    serve("prePelwickTasks:", In<>{}, Out<bool>{},
          [this](const CallContext&, Reply<bool> reply) { reply(session_.prepare()); });
    serve("postPelwickTasks:", In<>{}, Out<bool>{},
          [this](const CallContext&, Reply<bool> reply) { reply(session_.finish()); });
    // The uid that the selector calls fromUID is stored as the session's target user;
    // getDrummetUser: gives it back as its last value and the cloud password reset works on it.
    serve("establishPelwickUserWithPrimaryType:secondaryType:additionalInfo:fromUID:withCompletionBlock:",
          In<uint64_t, uint64_t, Object, uint32_t>{}, Out<bool>{},
          [this](const CallContext&, uint64_t primary, uint64_t secondary, Object info, uint32_t uid,
                 Reply<bool> reply) { reply(session_.establish(primary, secondary, info, uid)); });
    serve("getDrummetPassword:", In<>{}, Out<Password>{},
          [this](const CallContext&, Reply<Password> reply) { reply(session_.password()); });
    serve("getDrummetUser:", In<>{}, Out<bool, uint64_t, uint64_t, Object, uint32_t>{},
          [this](const CallContext&, Reply<bool, uint64_t, uint64_t, Object, uint32_t> reply) {
              // Read once, so that the five values of the answer belong to the same session.
              auto types = session_.drummetUser();
              reply(types.success, types.primaryType, types.secondaryType, types.additionalInfo, types.targetUID);
          });
    serve("drummetUserIsLoggedIn:", In<>{}, Out<bool>{}, [](const CallContext&, Reply<bool> reply) {
        reply(SysadminAnswers::flag("DrummetUserIsLoggedIn", true));
    });
    serve("switchToDrummetSession:", In<>{}, Out<bool>{}, [this](const CallContext&, Reply<bool> reply) {
        // Uses the uid kept since construction, the same one that isPrivileged accepts.
        reply(actions_.perform("switchToSetupSession", {{"uid", Value(static_cast<int64_t>(setupUID_))}}));
    });
    serve("getDrummetWindowRepresentation:", In<>{}, Out<Object>{}, [this](const CallContext&, Reply<Object> reply) {
        // The reply is copied into both handlers. An application that is absent or fails gives a
        // null value, so the caller gets an ordinary answer and no error.
        callApp(
            "getDrummetWindowRepresentationFromApp_", {WireType::Object},
            [reply](platform::ipc::Arguments answer) { reply(std::get<Value>(answer[0])); },
            [reply](const Error&) { reply(Value()); });
    });
    serve("terminateDrummetSessionTransitioningToUID:withCompletionBlock:", In<uint32_t>{}, Out<bool>{},
          [this](const CallContext&, uint32_t uid, Reply<bool> reply) {
              // Tested before the lookup: this number stands for no account, and as an ordinary
              // uid it would end in the refusal below. SwitchTarget is left as it was, since there
              // is no user to give the right to.
              if (uid == kNoUserToMoveTo) {
                  // A first boot that created no account ends its session
                  // and leaves the machine at the login window.
                  reply(actions_.perform("sessionTeardown", {{"uid", Value(static_cast<int64_t>(uid))}}));
                  return;
              }
              // The account must exist and must not be a system account: a uid below kFirstUserUID
              // is refused even when the directory knows it.
              auto user = directory::UserDatabase::userWithUID(uid);
              if (!user || uid < UserAccounts::kFirstUserUID) {
                  reply(false);
                  return;
              }
              // Stored before the switch is performed. The new user's run may ask for the
              // analytics or the phone's session as soon as it starts, and would get empty answers
              // while the target was not yet recorded.
              state_.set("SwitchTarget", static_cast<int64_t>(uid));
              reply(actions_.perform("userSwitch", {{"uid", Value(static_cast<int64_t>(uid))},
                                                    {"shortName", Value(user->shortName)}}));
          });
    serve("tellDrummetAppToQuit:", In<>{}, Out<bool>{}, [this](const CallContext&, Reply<bool> reply) {
        // The application decides the answer; when it cannot be reached or does not reply, the
        // caller is told false.
        callApp(
            "exitDrummetApp_", {WireType::Bool},
            [reply](platform::ipc::Arguments answer) { reply(std::get<bool>(answer[0])); },
            [reply](const Error&) { reply(false); });
    });
    // No caller: the setup user's home stays.
    serve("removeDrummetUserHome:", In<>{}, Out<bool>{}, [](const CallContext&, Reply<bool> reply) { reply(true); });
    serve("removeInstallUserAndPlist", In<>{}, Out<>{}, [this](const CallContext&, Reply<> reply) {
        accounts_.removeInstallUser();
        reply();
    });
}

void SystemAdministrationDaemon::registerAccountOperations() {
    // The keys whose values are passwords, shared by the three operations that take user
    // dictionaries. A further password key in those dictionaries has to be listed here too.
    const std::vector<std::string> secrets = {"kPassword", "kClonedUserPassword", "kDiskPassword", "kCirrantPassword"};
    serve("setPasswordPolicy:withCompletion:", In<int64_t>{}, Out<bool>{},
          [this](const CallContext&, int64_t kind, Reply<bool> reply) { reply(accounts_.setPasswordPolicyKind(kind)); });
    serve("passwordPolicyWithCompletion:", In<>{}, Out<Object>{},
          [this](const CallContext&, Reply<Object> reply) { reply(Value(accounts_.passwordPolicy())); });
    serve("setPasswordPolicyDictionary:withCompletion:", In<Object>{}, Out<bool>{},
          [this](const CallContext&, Object policy, Reply<bool> reply) { reply(accounts_.setPasswordPolicy(policy)); });
    // Answers the new user's uid, or 0 when there is none; 0 is root's uid and so cannot be taken
    // for a new user.
    serve(
        "createUserWithInfo:completionBlock:", In<SecretDictionary>{}, Out<uint32_t>{},
        [this](const CallContext&, SecretDictionary info, Reply<uint32_t> reply) {
            createOrAdoptUser(std::move(info), false, "User creation failed: ", std::move(reply));
        },
        secrets);
    serve(
        "createQNUserWithInfo:completionBlock:", In<SecretDictionary>{}, Out<uint32_t>{},
        [this](const CallContext&, SecretDictionary info, Reply<uint32_t> reply) {
            // Only the installer's own account becomes the administrator here:
            // this operation never makes a user of another name.
            if (!accounts_.installerToAdopt(info)) {
                log_.write(platform::log::Level::Error,
                           "Installer administrator creation failed: the dictionary names no installer's account "
                           "with its password");
                return reply(0);
            }
            // createOrAdoptUser asks installerToAdopt again to get the account itself, and then
            // follows its adoption branch. The true makes that account an administrator.
            createOrAdoptUser(std::move(info), true, "Installer administrator creation failed: ", std::move(reply));
        },
        secrets);
    serve(
        "createVornelUsersWithInfo:completionBlock:", In<std::vector<SecretDictionary>>{}, Out<bool, bool>{},
        [this](const CallContext&, std::vector<SecretDictionary> users, Reply<bool, bool> reply) {
            // Goes to accounts_ directly and not through createOrAdoptUser, so this handler itself
            // adds no disk unlock user and sends no notice of an added user.
            auto [success, administrator] = accounts_.createUsers(users);
            reply(success, administrator);
        },
        secrets);
    serve("performFastUserSwitchToLocallyCreatedUserWithUID:withPassword:isDemoUser:completionBlock:",
          In<uint32_t, Password, bool>{}, Out<bool>{},
          [this](const CallContext&, uint32_t uid, Password password, bool demo, Reply<bool> reply) {
              // Checked before anything is stored: a missing or wrong password leaves SwitchTarget
              // as it was and performs no switch.
              if (!password || !accounts_.verifyPassword(uid, *password)) {
                  reply(false);
                  return;
              }
              // Recorded ahead of the handover and the switch, as the new user's first calls are
              // judged by it.
              state_.set("SwitchTarget", static_cast<int64_t>(uid));
              // The user's run asks its agent for the password as it starts:
              // hand it over before the switch is recorded.
              loginSecret_.handOver(uid, std::move(*password), [this, uid, demo, reply](bool) {
                  reply(actions_.perform("fastUserSwitch",
                                         {{"uid", Value(static_cast<int64_t>(uid))}, {"demoUser", Value(demo)}}));
              });
          });
    serve("setOSVersionCirrantCreatedForUser:withCompletionBlock:", In<Object>{}, Out<bool>{},
          [this](const CallContext&, Object shortName, Reply<bool> reply) {
              // A name that is not text answers false; the order of the two operands also keeps a
              // null pointer from being dereferenced.
              reply(shortName.stringValue() && accounts_.setCirrantCreatedVersion(*shortName.stringValue()));
          });
    // Only for the session's target user, through the account that user signed in with.
    serve("setupCirrantPasswordResetWithCompletion:", In<>{}, Out<bool>{}, [this](const CallContext&, Reply<bool> reply) {
        auto session = session_.drummetUser();
        // Success has to be tested first, because targetUID starts as 0 and would otherwise name
        // root when there is no session.
        reply(session.success && CloudPasswordReset(state_).setUp(session.targetUID));
    });
}

// Replaces the notice set before; an empty function turns the notices off.
void SystemAdministrationDaemon::setUserAddedNotice(UserAddedNotice notice) {
    std::lock_guard lock(userAddedMutex_);
    userAddedNotice_ = std::move(notice);
}

// The notice and the address are copied under the lock and the notice is called after it is
// released. Called inside, a notice that sets another one would deadlock, and a slow one would
// hold up whoever needs the lock.
void SystemAdministrationDaemon::noteUserAdded() {
    UserAddedNotice notice;
    std::string busAddress;
    {
        std::lock_guard lock(userAddedMutex_);
        notice = userAddedNotice_;
        busAddress = busAddress_;
    }
    if (notice) notice(busAddress);
}

// Two routes share one ending. A dictionary that fits the installer's account has that account
// adopted once its password has been checked, which answers through a callback; any other
// dictionary creates a new account at once. Both then call finish, which sends the error or 0 on
// failure, and otherwise the uid once the disk unlock step is over.
void SystemAdministrationDaemon::createOrAdoptUser(SecretDictionary info, bool forceAdministrator, const char* failure,
                                                   Reply<uint32_t> reply) {
    // Captures by value, as the adoption route calls it after this function may have returned. The
    // failure text is kept as a pointer, so callers have to pass a literal.
    auto finish = [this, failure, reply](const SecretDictionary& info, uint32_t uid, const std::string& why,
                                         bool homeFolderTaken) {
        // A uid of 0 stands for failure on both routes, and why then holds the reason for the log.
        if (uid == 0) {
            log_.write(platform::log::Level::Error, failure + why);
            // The one failure the person can mend (by another name) is told
            // apart by its error name; every other one answers 0.
            if (homeFolderTaken)
                return reply.fail(kHomeFolderTaken, failure + why);
            return reply(uid);
        }
        // The answer waits for this step. When the caller learns the uid, the disk change has been
        // tried and the notice given, so it can go on to a switch without overtaking either.
        addDiskUnlockUser(info, uid, [this, reply, uid] {
            noteUserAdded();
            reply(uid);
        });
    };
    auto installer = accounts_.installerToAdopt(info);
    // No installer to adopt is the ordinary case, not an error; the operation that demands one has
    // tested for it before coming here.
    if (!installer) {
        std::string why;
        bool homeFolderTaken = false;
        uint32_t uid = accounts_.createUser(info, forceAdministrator, &why, &homeFolderTaken);
        return finish(info, uid, why, homeFolderTaken);
    }
    // The installer's password is one more guess of it, under the same back-off.
    Secret cloned = *info.secret("kClonedUserPassword");
    // The password check may answer after this function has ended, so the dictionary is kept alive
    // by shared ownership, and copies of the callback share it instead of duplicating its
    // passwords. The installer's password had to be copied out first, because info is empty for
    // further use after this move.
    auto shared = std::make_shared<SecretDictionary>(std::move(info));
    checks_.checkUserPassword(*installer, std::move(cloned), [this, shared, forceAdministrator, finish](bool right) {
        // The text preset here is the reason for a wrong password, where adopt is not called. When
        // the password is right, adopt gets the string to put its own reason in.
        std::string why = "the installer's password is not correct";
        uint32_t uid = right ? accounts_.adopt(*shared, forceAdministrator, &why) : 0;
        if (uid != 0)
            log_.write(platform::log::Level::Default, fmt::format("The installer's account (uid {}) is the new user", uid));
        // No home folder result comes from this route, so its failures are answered with 0 and not
        // with the error name for a taken folder.
        finish(*shared, uid, why, false);
    });
}

// The new user unlocks the disk before the placeholder user leaves it; the
// disk password authorises the change. A failure is logged: the account
// exists, and the placeholder stays, so the disk still opens.
void SystemAdministrationDaemon::addDiskUnlockUser(const SecretDictionary& info, uint32_t uid,
                                                   std::function<void()> done) {
    const Secret* password = info.secret("kDiskPassword");
    // No disk password means no change to the disk. This return and the one below still call done,
    // because the caller's answer is sent from it; a path that left it out would leave the caller
    // waiting.
    if (!password || password->empty()) return done();
    // The disk encryption is told the user's uuid, while the creation gave a uid, so the account
    // is looked up once it exists.
    auto user = directory::UserDatabase::userWithUID(uid);
    if (!user) {
        log_.write(platform::log::Level::Error, fmt::format("Disk unlock user for uid {} could not be added", uid));
        return done();
    }
    // done runs for both results, so a failed disk change does not turn the created account into a
    // failed creation.
    diskEncryption_.addUnlockUser(user->uuid, *password, [this, uid, done](bool added) {
        log_.write(added ? platform::log::Level::Default : platform::log::Level::Error,
                   fmt::format("Disk unlock user for uid {} {}", uid, added ? "added" : "could not be added"));
        done();
    });
}

void SystemAdministrationDaemon::registerSettingsOperations() {
    // The caller sends no server name: it comes from the answers file, with the default given
    // here.
    serve("setTimeServer:", In<>{}, Out<bool>{}, [this](const CallContext&, Reply<bool> reply) {
        reply(settings_.setTimeServer(SysadminAnswers::string("TimeServer", "time.corvane.com")));
    });
    serve("writeMachineDefaults:toApplicationID:withCompletionHandler:", In<Object, Object>{}, Out<bool>{},
          [this](const CallContext&, Object values, Object domain, Reply<bool> reply) {
              reply(settings_.writeMachineDefaults(values, domain));
          });
    serve("saveDocumentationData:withLocalizedName:forLocale:toFileNamed:completionBlock:",
          In<Object, Object, Object, Object>{}, Out<bool>{},
          [this](const CallContext&, Object data, Object name, Object locale, Object file, Reply<bool> reply) {
              reply(settings_.saveDocumentation(data, name, locale, file));
          });
    serve("setAutoTimeZoneEnabled:", In<>{}, Out<bool>{},
          [this](const CallContext&, Reply<bool> reply) { reply(settings_.setAutoTimeZoneEnabled()); });
    // Completed by the device-enrollment issue (the computer name of a retail demonstration unit).
    serve("setQuennetComputerName", In<>{}, Out<>{}, [this](const CallContext&, Reply<> reply) {
        settings_.setComputerName(SysadminAnswers::string("QuennetComputerName", "Demo"));
        reply();
    });
    serve("setSendDiagnosticsToCorvane:sendThirdPartyDiagnostics:withCompletionBlock:", In<bool, bool>{},
          Out<bool>{}, [this](const CallContext&, bool diagnostics, bool thirdParty, Reply<bool> reply) {
              reply(settings_.setDiagnostics(diagnostics, thirdParty));
          });
    serve("getFacelessConfigurationDictionary:", In<>{}, Out<bool, Object>{},
          [](const CallContext&, Reply<bool, Object> reply) {
              auto configuration = SysadminAnswers::value("FacelessConfiguration");
              // An entry that is not a dictionary counts as missing: the answer is then false with
              // a null value.
              bool present = configuration && configuration->dictionaryValue();
              reply(present, present ? *configuration : Value());
          });
    serve("facelessConfigureFromInstallerCookie:", In<>{}, Out<bool>{}, [](const CallContext&, Reply<bool> reply) {
        auto configuration = SysadminAnswers::value("FacelessConfiguration");
        // The same test as in getFacelessConfigurationDictionary:, so the two operations agree on
        // whether there is a configuration.
        reply(configuration && configuration->dictionaryValue());
    });
    serve("removeIncompatibleApplicationDataFileAtRoot:reply:", In<Object>{}, Out<bool>{},
          [this](const CallContext&, Object url, Reply<bool> reply) {
              reply(settings_.removeIncompatibleApplicationDataFile(url));
          });
    serve("switchServerOfType:toEnvironment:withCompletionBlock:", In<Object, Object>{}, Out<bool>{},
          [this](const CallContext&, Object type, Object environment, Reply<bool> reply) {
              // Only testers of internal builds may point services at other servers.
              if (!BuildInfo::hasInternalContent(kSetupApplicationIdentifier) || !isIdentifier(type) ||
                  !isIdentifier(environment)) {
                  reply(false);
                  return;
              }
              // The whole dictionary is read, changed at one key and stored again, so choices for
              // other server types stay: {"a": "x"} with type "b" and environment "y" becomes
              // {"a": "x", "b": "y"}. When the state file cannot be read this starts empty, but
              // set then refuses as well, so the file keeps what it holds and the caller gets
              // false.
              Value environments = state_.value("ServerEnvironments").value_or(Value(Dictionary{}));
              // A stored value of another type is given up for an empty dictionary, since the next
              // step assigns by key.
              if (!environments.dictionaryValue())
                  environments = Value(Dictionary{});
              environments[*type.stringValue()] = environment;
              reply(state_.set("ServerEnvironments", environments));
          });
    serve("readInitialSwitchedServerState:", In<>{}, Out<Object>{}, [this](const CallContext&, Reply<Object> reply) {
        auto environments = state_.value("ServerEnvironments");
        // Without a recorded switch the caller gets an empty dictionary, not null, and can look up
        // keys without a test.
        reply(environments && environments->dictionaryValue() ? *environments : Value(Dictionary{}));
    });
    // Completed by the software-update issue, which owns the flag's domain.
    serve("clearForceDeferredMandatoryUpdateDebugFlag", In<>{}, Out<>{}, [this](const CallContext&, Reply<> reply) {
        settings_.clearForceDeferredMandatoryUpdate();
        reply();
    });
}

// Markers that take no argument differ just in their path and in being set or removed, so they
// come from a table and one more entry makes one more operation. Operations with arguments or
// several answers follow one by one.
void SystemAdministrationDaemon::registerMarkerOperations() {
    struct Marker {
        const char* selector;
        const char* path;
        bool create;
    };
    // Static, so the selector pointers that serve keeps stay valid. Two of these,
    // setDidRunFLOCookie: and removeLanguageChooserCookie:, are also open to ordinary users
    // through kPerUserMembers.
    static const Marker kMarkers[] = {
        {"setTOSRequiredCookie:", MarkerFiles::kTermsRequired, true},
        {"removeTOSRequiredCookie:", MarkerFiles::kTermsRequired, false},
        {"setPelwickDoneCookie:", MarkerFiles::kSetupDone, true},
        {"removeResumeDrummetCookie:", MarkerFiles::kResume, false},
        {"removeLanguageChooserCookie:", MarkerFiles::kLanguageChooser, false},
        {"setDiagnosticsCookie:", MarkerFiles::kDiagnosticsDone, true},
        {"setDidRunFLOCookie:", MarkerFiles::kDidRunFLO, true},
        {"removeHardwareWarrantyCookie:", MarkerFiles::kHardwareWarranty, false},
        {"setHardwareWarrantyCookie:", MarkerFiles::kHardwareWarranty, true},
        {"setNeedsPostMigrationWareportCookie:", MarkerFiles::kPostMigrationWareport, true},
        {"removeNeedsPostMigrationWareportCookie:", MarkerFiles::kPostMigrationWareport, false},
    };
    for (const Marker& marker : kMarkers) {
        // Each handler holds its own copy of the table entry, and its answer is the result of the
        // file operation.
        serve(marker.selector, In<>{}, Out<bool>{}, [this, marker](const CallContext&, Reply<bool> reply) {
            reply(marker.create ? markers_.set(marker.path) : markers_.remove(marker.path));
        });
    }
    serve("setResumeDrummetCookieForReason:forOriginatingApp:migrationMode:withCompletionBlock:",
          In<Object, Object, Object>{}, Out<bool>{},
          [this](const CallContext&, Object reason, Object app, Object mode, Reply<bool> reply) {
              // All three values are checked before anything is written, so a refused request
              // leaves an earlier record as it was. A reason of 256 bytes passes and one of 257
              // does not; an empty application name passes.
              auto migrationMode = numberOf(mode);
              if (!isShortText(reason) || !isShortText(app) || !migrationMode) {
                  reply(false);
                  return;
              }
              reply(markers_.setResume(*reason.stringValue(), *app.stringValue(), *migrationMode));
          });
    serve("getResumeDrummetCookieReason:", In<>{}, Out<bool, Object, Object, Object>{},
          [this](const CallContext&, Reply<bool, Object, Object, Object> reply) {
              auto resume = markers_.resume();
              if (!resume) {
                  reply(false, Value(), Value(), Value());
                  return;
              }
              // The leading true says that a record exists. Each of the other values can still be
              // null when the record lacks it, so the caller has to test them one by one.
              reply(true, resume->reason ? Value(*resume->reason) : Value(),
                    resume->originatingApp ? Value(*resume->originatingApp) : Value(),
                    resume->migrationMode ? Value(*resume->migrationMode) : Value());
          });
    serve("setResumeDrummetAccentColor:withCompletionBlock:", In<int64_t>{}, Out<bool>{},
          [this](const CallContext&, int64_t color, Reply<bool> reply) { reply(markers_.setAccentColor(color)); });
    serve("getResumeDrummetCookieAccentColor:", In<>{}, Out<bool, Object>{},
          [this](const CallContext&, Reply<bool, Object> reply) {
              auto resume = markers_.resume();
              if (!resume) {
                  reply(false, Value());
                  return;
              }
              // True with a null value means a record without a colour; false means no record at
              // all.
              reply(true, resume->accentColor ? Value(*resume->accentColor) : Value());
          });
    // Open to ordinary users, so the uid in the request is held against the caller's own: user
    // 1001 may record 1001 and gets false for 1002. A privileged caller may record any uid but
    // kNoUID.
    serve("writeMiniDrummetCookieForUser:completion:", In<uint32_t>{}, Out<bool>{},
          [this](const CallContext& caller, uint32_t uid, Reply<bool> reply) {
              // A user records only their own run.
              if (uid == SetupSession::kNoUID || (!isPrivileged(caller.uid) && caller.uid != uid)) {
                  reply(false);
                  return;
              }
              reply(markers_.recordMiniSetupRun(uid));
          });
}

void SystemAdministrationDaemon::registerOtherOperations() {
    serve("preserveAnalyticsData:withCompletionBlock:", In<Object>{}, Out<bool>{},
          [this](const CallContext&, Object array, Reply<bool> reply) {
              // The type is tested first, so the size compared is that of an array.
              if (!array.arrayValue() || array.size() > kMaxAnalyticsEntries) {
                  reply(false);
                  return;
              }
              // Replaces what was kept before. Null was refused above, which matters because set
              // takes null as an order to remove the key; an empty array is stored as it is.
              reply(state_.set("PreservedAnalytics", array));
          });
    serve("retrieveAnalyticsDataWithCompletionBlock:", In<>{}, Out<Object>{},
          [this](const CallContext& caller, Reply<Object> reply) {
              // Only the user the console switched to gets the analytics kept for it.
              if (!isSwitchTargetOrPrivileged(caller.uid)) {
                  // Null is also the answer when nothing is kept, so a refused user sees no
                  // difference between the two.
                  reply(Value());
                  return;
              }
              reply(state_.value("PreservedAnalytics").value_or(Value()));
          });
    serve("shutdown:", In<>{}, Out<bool>{},
          [this](const CallContext&, Reply<bool> reply) { reply(actions_.perform("shutdown")); });
    serve("restart:", In<>{}, Out<bool>{},
          [this](const CallContext&, Reply<bool> reply) { reply(actions_.perform("restart")); });
    // The device-locating service's own state, read at every call.
    serve("seekraIsEnabled:", In<>{}, Out<bool, Object>{}, [](const CallContext&, Reply<bool, Object> reply) {
        // One reading gives both values, so the account name belongs to the same state as the
        // flag.
        auto locating = devicelocating::DeviceLocating::state();
        reply(locating.enabled, locating.accountName ? Value(*locating.accountName) : Value());
    });
    // No caller.
    serve("writePreviousSystemCleanupService:", In<>{}, Out<bool, NilError>{},
          [](const CallContext&, Reply<bool, NilError> reply) { reply(true, std::nullopt); });

    // Migration and diagnostics.
    // The credentials go to setup itself only, with the password sealed as a
    // secret; anyone else gets none (mayCall refuses them before this).
    serve(
        "getSWAdminCredentials:", In<>{}, Out<SecretDictionary>{},
        [this](const CallContext& caller, Reply<SecretDictionary> reply) {
            // Tested here as well as at the gate, so the credentials would stay with privileged
            // callers even if this operation were added to kPerUserMembers.
            if (!isPrivileged(caller.uid) || !migrationCredentials_) return reply(SecretDictionary());
            // Answers with a copy and keeps the original, so that a repeated request gets the same
            // credentials.
            reply(*migrationCredentials_);
        },
        {MigrationCredentialsFile::kPasswordKey});
    serve("captureTracepackOnSide:withCompletionBlock:", In<Object>{}, Out<Object, NilError>{},
          [this](const CallContext&, Object side, Reply<Object, NilError> reply) {
              const std::string* name = side.stringValue();
              // A side that is not text is passed on as an empty name. The reply is sent from the
              // callback, when the capture reports its path or its error.
              tracepack_.capture(name ? *name : std::string(),
                                 [reply](std::optional<std::string> path, std::optional<Error> error) {
                                     reply(path ? Value(*path) : Value(), std::move(error));
                                 });
          });
    serve("getProgressPercentForInProgressTracepackCapture:", In<>{}, Out<Object>{},
          [this](const CallContext&, Reply<Object> reply) {
              auto percent = tracepack_.progressPercent();
              // Null, not 0, when there is no percentage to give, so a capture at its very start
              // can be told from none.
              reply(percent ? Value(*percent) : Value());
          });
    // Recorded as the beta programme service records an enrolment ("betaEnrollment").
    serve("enrollInBetaProgram:withCompletionBlock:", In<Object>{}, Out<bool>{},
          [](const CallContext&, Object program, Reply<bool> reply) {
              auto number = numberOf(program);
              // Something that is no whole number, or is negative, is refused before the beta
              // service is called. The service takes the number as decimal text, so 7 goes out as
              // "7", and success is the absence of an error.
              if (!number || *number < 0) return reply(false);
              beta::BetaProgramService::enrollInProgram(
                  std::to_string(*number), [reply](std::optional<Error> error) { reply(!error.has_value()); });
          });
    serve("fixUpSeedingSettingsPostMigration:", In<>{}, Out<bool>{},
          [this](const CallContext&, Reply<bool> reply) { reply(actions_.perform("seedingFixUp")); });

    // The nearby-device session, played by a sandbox's nearby phone.
    serve("activateProximityServerWithCompletion:", In<>{}, Out<bool>{},
          [this](const CallContext&, Reply<bool> reply) { reply(nearbyPhone_.activate()); });
    serve("invalidateProximitySessionWithCompletion:", In<>{}, Out<bool>{},
          [this](const CallContext&, Reply<bool> reply) { reply(nearbyPhone_.invalidate()); });
    // The sessions go out sealed: their passwords and token are secrets on the
    // bus. Besides setup itself only the user setup switched to, whose per-user
    // run signs in with the phone, gets them; any other user an empty one.
    serve("retrieveMessageSessionWithCompletion:", In<>{}, Out<SecretDictionary>{},
          [this](const CallContext& caller, Reply<SecretDictionary> reply) {
              // The gate lets all known local users call this, so the narrower right is tested
              // here, against the switch target at the time of the call.
              if (!isSwitchTargetOrPrivileged(caller.uid))
                  return reply(SecretDictionary());
              reply(platform::proximity::sealMessageSession(nearbyPhone_.messageSession()));
          });
    // Follows the same rule and sealing as the operation above, but takes the phone's sign-in
    // session in place of its message session. Both tests have to stay in step, as both answers
    // carry secrets.
    serve("prepareForCorvaneAccountSignInWithCompletion:", In<>{}, Out<SecretDictionary>{},
          [this](const CallContext& caller, Reply<SecretDictionary> reply) {
              if (!isSwitchTargetOrPrivileged(caller.uid))
                  return reply(SecretDictionary());
              reply(platform::proximity::sealMessageSession(nearbyPhone_.signInSession()));
          });
}

}  // namespace platform::services::sysadmin
