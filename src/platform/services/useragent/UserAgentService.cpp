/*
 * Answers the agent's bus operations for one user, drawing on that user's home, preferences,
 * password check and cloud state, and on the answers file for the rest. The constructor registers
 * the handlers that do real work and then gives each remaining operation a scripted one; after
 * that claim() takes the bus name, serve() starts answering and stop() winds down. Calls on the
 * agent interface registered here pass through answerCall, where the file may fail, hold or delay
 * them. Held repliers and delayed calls share heldMutex_, and the login secret has a mutex of its
 * own.
 */
#include "platform/services/useragent/UserAgentService.h"

#include "platform/services/useragent/CloudAccountContract.h"
#include "platform/services/useragent/LoginSecretContract.h"
#include "platform/storage/SecretFingerprint.h"

#include "platform/build/BuildInfo.h"
#include "platform/fs/PropertyListFile.h"

#include <fmt/format.h>

#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace platform::services::useragent {

using ipc::Arguments;
using ipc::CallContext;
using ipc::In;
using ipc::Out;
using ipc::Replier;
using ipc::Reply;
using std::int64_t;

namespace {

using Obj = Value;
using Sec = std::optional<Secret>;
using Err = std::optional<Error>;

// Null when the value is not a string. Handlers test it before use, so a wrongly typed key or path
// becomes an ordinary refusal.
const std::string* textOf(const Value& value) { return value.stringValue(); }

// A failure with an empty error domain means nothing below filled the error in, for example
// because the key was not a string and the write was skipped. The caller then gets a general
// refusal instead of a blank error.
Err errorOrNone(bool success, const Error& error) {
    if (success)
        return std::nullopt;
    return error.domain.empty() ? UserDefaults::refusal("The preferences could not be written") : error;
}

// Unwraps each argument by position and appends the reply: for In<bool, Obj> it calls handler(bool
// from slot 0, Obj from slot 1, reply). It does no size check of its own; serve() has already
// compared the handler's types with the contract.
template <typename... I, typename F, typename R, std::size_t... N>
void invokeTyped(const F& handler, Arguments& arguments, R reply, std::index_sequence<N...>) {
    handler(ipc::ArgTraits<I>::unwrap(arguments[N])..., std::move(reply));
}

}  // namespace

// defaults_ and homeFiles_ are built from user_, and cloud_ from homeFiles_, so the members must
// stay declared in that order. The "Cloud" and "DataProtection" entries are passed as functions,
// so they are looked up when needed and not fixed here.
UserAgentService::UserAgentService(TargetUser user, std::shared_ptr<PasswordFailureFile> failures)
    : user_(std::move(user)),
      defaults_(user_.home()),
      homeFiles_(user_.homeUnderRoot(), user_.uid()),
      interface_(std::make_shared<ipc::ExportedInterface>(kAgentInterfaceName)),
      cloud_([this] { return answers_.value("Cloud").value_or(Value()); }, homeFiles_),
      dataProtection_([this] { return cloud_.signedInAccountEntry("DataProtection"); }),
      cloudInterface_(std::make_shared<ipc::ExportedInterface>(kCloudAccountInterfaceName)),
      loginSecretInterface_(std::make_shared<ipc::ExportedInterface>(kLoginSecretInterfaceName)),
      cloudQueue_(DispatchQueue::makeSerial("corvane.hxuseragent.cloud")),
      delayQueue_(DispatchQueue::makeSerial("corvane.hxuseragent.delayed")) {
    // One checker serves all password operations, so they share its count of failures.
    passwords_ = std::make_shared<PasswordChecker>(
        [this](const Secret& password) { return user_.verifyPassword(password); }, nullptr, std::move(failures));
    // The registrations have to come before the loop below, which gives a scripted handler to each
    // operation that has none yet.
    registerIdentityOperations();
    registerLoginSecret();
    registerPasswordOperations();
    registerPreferenceOperations();
    registerDiskEncryptionOperations();
    registerCloudOperations();
    registerStoreOperations();
    registerConsentOperations();
    registerExpressOperations();
    registerOfferOperations();
    registerDataProtectionOperations();
    for (const AgentOperation& operation : UserAgentContract::operations()) {
        if (!interface_->handlerForMember(operation.member.memberName())) {
            // An operation marked as handled but lacking a handler stops construction, so it
            // cannot quietly be answered from the file instead.
            if (operation.handled)
                throw std::logic_error("no handler for " + operation.member.selector);
            serveScripted(operation);
        }
    }
}

// Queued blocks capture this, so they are cancelled or finished before the members go.
UserAgentService::~UserAgentService() { stop(); }

// Claims first and serves only if that worked; on failure the error is filled in and nothing is
// served.
bool UserAgentService::start(const std::string& busAddress, const std::string& trampoline, Error* error) {
    if (!claim(busAddress, trampoline, error))
        return false;
    serve();
    return true;
}

bool UserAgentService::claim(const std::string& busAddress, const std::string& trampoline, Error* error) {
    // Set before the claim, because mayCall compares senders with this name and would refuse
    // everyone while it is empty.
    trampoline_ = trampoline;
    Error failure;
    // For uid 501 this claims "corvane.hxuseragent.uid501" at "/corvane/hxuseragent/uid501". The
    // three interfaces share that object and the same mayCall test.
    if (!host_.claim({UserAgentContract::agentServiceName(user_.uid()), UserAgentContract::agentObjectPath(user_.uid()),
                      busAddress, nullptr},
                     {interface_, cloudInterface_, loginSecretInterface_},
                     [this](const CallContext& caller) { return mayCall(caller); }, &failure)) {
        log_.write(log::Level::Error, fmt::format("Cannot serve {}: {}", UserAgentContract::agentServiceName(user_.uid()),
                                                  failure.description()));
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

void UserAgentService::serve() { host_.serve(log_, fmt::format("user {}", user_.uid())); }

// The order matters: the host stops first, then waiting calls are cancelled, then both queues are
// drained. Do not call it from a block on either queue, since sync would wait for the block that
// is calling it.
void UserAgentService::stop() {
    host_.stop();
    std::vector<std::shared_ptr<DelayedCall>> delayed;
    {
        std::lock_guard lock(heldMutex_);
        held_.clear();
        // Swapped out so that cancelling happens without the lock, which a block already running
        // may itself need in order to hold a call or put off a check.
        delayed.swap(delayed_);
    }
    for (const auto& call : delayed)
        call->cancel();
    // A delayed answer or a cloud check already running finishes before the service goes.
    delayQueue_->sync([] {});
    // Drained second, because a delayed answer that was still running may have queued cloud work,
    // as serveDataProtection does.
    cloudQueue_->sync([] {});
}

void UserAgentService::setDisconnectedHandler(std::function<void()> handler) {
    host_.setDisconnectedHandler(std::move(handler));
}

// Both the sender's bus name and its uid have to fit. With an effective uid of 501, the trampoline
// is accepted as uid 0 or 501 and refused as 502; another sender is refused whatever its uid.
bool UserAgentService::mayCall(const CallContext& caller) const {
    if (trampoline_.empty() || caller.sender != trampoline_)
        return false;
    return caller.uid == 0 || caller.uid == ::geteuid();
}

// ---------------------------------------------------------------------------
// Serving

bool UserAgentService::answeredByScript(const std::string& selector, const Replier& replier) {
    // Failing is tested before holding, so a selector scripted for both fails.
    if (answers_.isScriptedToFail(selector)) {
        replier.fail(kScriptedFailure, selector + " is scripted to fail");
        return true;
    }
    if (answers_.isScriptedToHold(selector)) {
        std::lock_guard lock(heldMutex_);
        // Keeping the replier leaves the call open with no answer; stop() drops it.
        held_.push_back(replier);
        return true;
    }
    return false;
}

// Runs the answer at once on the calling thread, or later on the delay queue when the file scripts
// a delay. In the second case the handler has already returned, so the answer must own whatever it
// captures.
void UserAgentService::answerCall(const std::string& selector, const Replier& replier,
                                  std::function<void(const Replier&)> answer) {
    // The script is consulted when this runs, after any delay. A selector with a 250 ms delay that
    // is also scripted to fail therefore fails after 250 ms.
    auto respond = [this, selector, replier, answer = std::move(answer)] {
        if (answeredByScript(selector, replier))
            return;
        answer(replier);
    };
    auto delay = answers_.scriptedDelay(selector);
    if (!delay) {
        respond();
        return;
    }
    log_.write(log::Level::Default,
               fmt::format("Answering {} in {} ms, as scripted", selector,
                           std::chrono::duration_cast<std::chrono::milliseconds>(*delay).count()));
    // Held while scheduling and storing, so stop() cannot swap the list between the two steps and
    // miss the handle.
    std::lock_guard lock(heldMutex_);
    delayed_.push_back(delayQueue_->asyncAfter(*delay, std::move(respond)));
}

// scriptedReply returns nothing both when no reply is scripted and when one does not fit the
// operation's types. The misfit flag tells the two apart, so the second is logged; both end in the
// default reply.
Arguments UserAgentService::scriptedOrDefault(const AgentOperation& operation) {
    bool misfit = false;
    if (auto scripted = answers_.scriptedReply(operation.member, &misfit))
        return std::move(*scripted);
    if (misfit)
        log_.write(log::Level::Error,
                   fmt::format("The scripted reply of {} does not fit its types", operation.member.selector));
    return operation.defaultReply;
}

// The handler keeps a reference to the operation, so it must be given an entry of the contract's
// static list and not a temporary.
void UserAgentService::serveScripted(const AgentOperation& operation) {
    interface_->add(operation.member, [this, &operation](const CallContext&, Arguments, Replier replier) {
        // The arguments (secrets included) are dropped, and wiped, unread.
        answerCall(operation.member.selector, replier,
                   [this, &operation](const Replier& r) { r.reply(scriptedOrDefault(operation)); });
    });
}

// Registers a handler written with plain C++ types. The file can fail, hold or delay such a call,
// but a reply scripted for it counts only if the handler itself asks scriptedOrDefault.
template <typename... I, typename... O, typename F>
void UserAgentService::serve(const char* selector, In<I...>, Out<O...>, F handler) {
    const AgentOperation* operation = UserAgentContract::operationForSelector(selector);
    // A handler whose types differ from the contract throws while the agent is being built, before
    // a call could be unwrapped wrongly. An unknown selector ends the same way.
    if (!operation || operation->member.arguments != ipc::wireTypesOf<I...>() ||
        operation->member.reply != ipc::wireTypesOf<O...>())
        throw std::logic_error(std::string("the handler of ") + selector + " does not match the contract");
    // The selector is captured as a pointer, so callers pass string literals.
    interface_->add(operation->member, [this, selector, handler = std::move(handler)](
                                           const CallContext&, Arguments arguments, Replier replier) {
        // Shared so that the arguments survive a scripted delay and stay mutable, which lets a
        // handler move its secrets out.
        auto shared = std::make_shared<Arguments>(std::move(arguments));
        answerCall(selector, replier, [handler, shared](const Replier& r) {
            invokeTyped<I...>(handler, *shared, Reply<O...>(r), std::index_sequence_for<I...>{});
        });
    });
}

// ---------------------------------------------------------------------------
// Disk encryption

void UserAgentService::registerDiskEncryptionOperations() {
    const AgentOperation* operation =
        UserAgentContract::operationForSelector("enableFDEWithDictionary:withCompletionHandler:");
    interface_->add(operation->member, [this, operation](const CallContext&, Arguments arguments, Replier replier) {
        auto shared = std::make_shared<Arguments>(std::move(arguments));
        answerCall(operation->member.selector, replier, [this, operation, shared](const Replier& r) {
            // Recorded before the reply is chosen, so the record is made whatever that reply says.
            // A call scripted to fail or hold does not get this far and leaves no record.
            recordDiskEncryptionRequest(ipc::ArgTraits<ipc::SecretDictionary>::unwrap((*shared)[0]));
            r.reply(scriptedOrDefault(*operation));
        });
    });
}

// Appends one entry to the "FDERequests" list in the agent's domain. The login password in the
// request is not read here.
void UserAgentService::recordDiskEncryptionRequest(const ipc::SecretDictionary& request) {
    // A missing key and a value that is not a boolean both count as false.
    auto flag = [&request](std::string_view key) {
        const Value* value = request.value(key);
        return value && value->boolValue().value_or(false);
    };
    // Escrow to device management is tested first, then the presence of a cloud recovery user
    // name. A request with both is recorded as "DeviceManagement", one with neither as "Personal".
    const char* method = flag("shouldEscrowFDEKeyToMDM")      ? "DeviceManagement"
                         : request.value("CirrantRecoveryUserName") ? "CloudAccount"
                                                                   : "Personal";
    Dictionary entry{{"EnableFDE", Value(flag("enableFDE"))},
                     {"RecoveryKeyMethod", Value(method)},
                     {"RecoveryKeyRepair", Value(flag("recoveryKeyRepairFlow"))}};
    // The preferences get a fingerprint that lets two keys be compared, not the key. Without a key
    // the entry has no such field.
    if (const Secret* key = request.secret("FDERecoveryKey"))
        entry.emplace("RecoveryKeyFingerprint", Value(storage::secretFingerprint(*key)));
    auto agent = defaults_.domain(UserDefaults::kAgentDomain);
    // The whole list is read, extended and written back: with two earlier requests, three are
    // written. An earlier value that is not an array is replaced by a new list.
    Array requests;
    if (auto earlier = agent ? agent->value("FDERequests") : std::nullopt; earlier && earlier->arrayValue())
        requests = *earlier->arrayValue();
    requests.push_back(Value(std::move(entry)));
    // A failed write is logged and goes no further; the caller's reply does not depend on it.
    if (!defaults_.writeValues({{"FDERequests", Value(std::move(requests))}}, UserDefaults::kAgentDomain, nullptr))
        log_.write(log::Level::Error, "The disk-encryption request could not be recorded");
}

// ---------------------------------------------------------------------------
// The login password of the switch

void UserAgentService::registerLoginSecret() {
    // Only the trampoline reaches this (mayCall), and it hands over only what
    // the daemon gave it for this agent's user.
    loginSecretInterface_->on(kKeepLoginSecretSelector, In<Sec>{}, Out<bool>{},
                              [this](const CallContext&, Sec secret, Reply<bool> reply) {
                                  // An empty handover is refused and leaves a secret kept earlier
                                  // in place.
                                  if (!secret) {
                                      reply(false);
                                      return;
                                  }
                                  {
                                      // The lock covers just the assignment, so logging and
                                      // replying happen outside it.
                                      std::lock_guard lock(loginSecretMutex_);
                                      loginSecret_ = std::move(secret);
                                  }
                                  log_.write(log::Level::Default, "Keeping the login secret handed over at the switch");
                                  reply(true);
                              });
}

// ---------------------------------------------------------------------------
// Identity, pictures and appearance

void UserAgentService::registerIdentityOperations() {
    serve("getUserHome:", In<>{}, Out<Obj>{}, [this](Reply<Obj> reply) { reply(Value(user_.home())); });
    serve("getUserName:", In<>{}, Out<Obj>{}, [this](Reply<Obj> reply) { reply(Value(user_.shortName())); });
    serve("getUserFullName:", In<>{}, Out<Obj>{}, [this](Reply<Obj> reply) { reply(Value(user_.fullName())); });
    serve("userIsAdmin:", In<>{}, Out<bool>{}, [this](Reply<bool> reply) { reply(user_.isAdministrator()); });
    // Replies with a copy made under the lock, so the secret stays available for later calls.
    // Before a handover the reply is empty.
    serve("getLocalUserSecret:", In<>{}, Out<Sec>{}, [this](Reply<Sec> reply) {
        std::optional<Secret> secret;
        {
            std::lock_guard lock(loginSecretMutex_);
            secret = loginSecret_;
        }
        reply(std::move(secret));
    });

    serve("setUserPicture:withCompletionBlock:", In<Obj>{}, Out<bool>{}, [this](Obj picture, Reply<bool> reply) {
        const Data* data = picture.dataValue();
        reply(data && homeFiles_.writePicture(UserHomeFiles::kAccountPictureName, *data));
    });
    // The caller's path serves only to yield a file name: writePicture gets the result of
    // plainNameOfPath, not the path, and a path that yields no name is refused.
    serve("writeContactsUserPictureData:toPath:withCompletionBlock:", In<Obj, Obj>{}, Out<bool>{},
          [this](Obj picture, Obj path, Reply<bool> reply) {
              const Data* data = picture.dataValue();
              const std::string* text = textOf(path);
              auto name = text ? UserHomeFiles::plainNameOfPath(*text) : std::nullopt;
              if (!data || !name) {
                  log_.write(log::Level::Error, "Refused a picture without data or a plain file name");
                  reply(false);
                  return;
              }
              reply(homeFiles_.writePicture(*name, *data));
          });

    serve("setAppearanceAutoEnabledWithCompletionBlock:", In<>{}, Out<bool>{}, [this](Reply<bool> reply) {
        reply(defaults_.writeValues({{"InterfaceStyleSwitchesAutomatically", true}}, UserDefaults::kGlobalDomain,
                                    nullptr));
    });
    // Both keys go in one write, since a fixed choice must also turn automatic switching off.
    // Light is written as a null style, dark as "Dark".
    serve("setAppearanceLight:withCompletionBlock:", In<bool>{}, Out<bool>{}, [this](bool light, Reply<bool> reply) {
        reply(defaults_.writeValues({{"InterfaceStyle", light ? Value() : Value("Dark")},
                                     {"InterfaceStyleSwitchesAutomatically", false}},
                                    UserDefaults::kGlobalDomain, nullptr));
    });
    serve("getUserAppearanceIsLight:", In<>{}, Out<bool>{}, [this](Reply<bool> reply) {
        auto global = defaults_.domain(UserDefaults::kGlobalDomain);
        // Anything but "Dark" reads as light, including a missing domain or style, which matches
        // how light is written above.
        reply(!global || global->stringValue("InterfaceStyle").value_or("") != "Dark");
    });
}

// ---------------------------------------------------------------------------
// Passwords

void UserAgentService::registerPasswordOperations() {
    serve("validateUserPassword:withCompletionBlock:", In<Sec>{}, Out<bool>{},
          [this](Sec password, Reply<bool> reply) {
              // An absent password is checked as an empty one, so it takes the same path as a
              // wrong guess.
              passwords_->check(password ? std::move(*password) : Secret(),
                                [reply = std::move(reply)](bool right) { reply(right); });
          });
    serve("changeUserPasswordWithOldPassword:newPassword:hint:completionBlock:", In<Sec, Sec, Obj>{}, Out<bool>{},
          [this](Sec oldPassword, Sec newPassword, Obj, Reply<bool> reply) {
              // The new password is wiped before the check because nothing here applies it; the
              // hint is ignored too. What the operation decides is whether the old password is
              // right.
              if (newPassword)
                  newPassword->clear();
              const AgentOperation* operation = UserAgentContract::operationForSelector(
                  "changeUserPasswordWithOldPassword:newPassword:hint:completionBlock:");
              passwords_->check(oldPassword ? std::move(*oldPassword) : Secret(),
                                [this, operation, reply = std::move(reply)](bool right) {
                                    if (!right) {
                                        reply(false);
                                        return;
                                    }
                                    // Sends the packed arguments through the underlying replier,
                                    // past the typed Reply. That holds because scriptedOrDefault
                                    // returns values fitted to this operation's reply types.
                                    reply.replier().reply(scriptedOrDefault(*operation));
                                });
          });
    serve("getCredSetForCredential:withCompletionBlock:", In<Sec>{}, Out<Obj>{},
          [this](Sec password, Reply<Obj> reply) {
              const AgentOperation* operation =
                  UserAgentContract::operationForSelector("getCredSetForCredential:withCompletionBlock:");
              passwords_->check(password ? std::move(*password) : Secret(),
                                [this, operation, reply = std::move(reply)](bool right) {
                                    if (!right) {
                                        // A wrong password gets a null object, and the scripted
                                        // reply is not looked at.
                                        reply(Value());
                                        return;
                                    }
                                    reply.replier().reply(scriptedOrDefault(*operation));
                                });
          });
}

// ---------------------------------------------------------------------------
// Preferences and the setup record

void UserAgentService::registerPreferenceOperations() {
    serve("readUserBooleanDefault:fromApplicationID:withCompletionHandler:", In<Obj, Obj>{}, Out<bool>{},
          [this](Obj key, Obj domain, Reply<bool> reply) {
              const std::string* k = textOf(key);
              const std::string* d = textOf(domain);
              // A key or domain that is not a string reads as false, just like a default that is
              // not set.
              reply(k && d && defaults_.readBool(*k, *d).value_or(false));
          });
    serve("writeUserBooleanDefaultForValue:withKey:toApplicationID:withCompletionHandler:", In<bool, Obj, Obj>{},
          Out<Err>{}, [this](bool value, Obj key, Obj domain, Reply<Err> reply) {
              const std::string* k = textOf(key);
              const std::string* d = textOf(domain);
              Error error;
              // With a bad key or domain the write is skipped and the error stays blank, which
              // errorOrNone turns into a refusal. An error from writeBool itself is passed on as
              // it is.
              bool written = k && d && defaults_.writeBool(value, *k, *d, &error);
              reply(errorOrNone(written, error));
          });
    serve("clearUserDefault:forApplicationID:withCompletionHandler:", In<Obj, Obj>{}, Out<Err>{},
          [this](Obj key, Obj domain, Reply<Err> reply) {
              const std::string* k = textOf(key);
              const std::string* d = textOf(domain);
              Error error;
              bool cleared = k && d && defaults_.clear(*k, *d, &error);
              reply(errorOrNone(cleared, error));
          });
    serve("writePerUserDefaults:toApplicationID:withCompletionHandler:", In<Obj, Obj>{}, Out<bool>{},
          [this](Obj values, Obj domain, Reply<bool> reply) {
              const Dictionary* dictionary = values.dictionaryValue();
              const std::string* d = textOf(domain);
              // This operation answers a plain boolean, so the reason for a failure is not
              // collected.
              reply(dictionary && d && defaults_.writeValues(*dictionary, *d, nullptr));
          });

    serve("getHXPerUserState:", In<>{}, Out<Obj>{}, [this](Reply<Obj> reply) {
        // Stays empty unless the answers hold a dictionary of carried flags, so a malformed entry
        // counts as no flags.
        Dictionary carried;
        if (auto flags = answers_.value("CarriedSkipFlags"); flags && flags->dictionaryValue())
            carried = *flags->dictionaryValue();
        PerUserRecord record(*defaults_.domain(UserDefaults::kSetupRecordDomain));
        reply(record.dictionaryForm(carried));
    });
    serve("writeHXPerUserState:withCompletionHandler:", In<Obj>{}, Out<bool>{}, [this](Obj dictionary,
                                                                                     Reply<bool> reply) {
        PerUserRecord record(*defaults_.domain(UserDefaults::kSetupRecordDomain));
        Error error;
        bool stored = record.store(dictionary, &error);
        if (!stored)
            log_.write(log::Level::Error, fmt::format("Could not store the per-user record: {} {}", error.domain,
                                                      error.code));
        reply(stored);
    });

    serve("getHXResumeSettings:", In<>{}, Out<Obj>{}, [this](Reply<Obj> reply) {
        auto agent = defaults_.domain(UserDefaults::kAgentDomain);
        auto settings = agent->dictionaryValue("ResumeSettings");
        reply(settings ? Value(std::move(*settings)) : Value());
    });
    serve("writeHXResumeSettings:withCompletionHandler:", In<Obj>{}, Out<bool>{}, [this](Obj settings,
                                                                                       Reply<bool> reply) {
        // Non-dictionaries are refused at the write, in keeping with getHXResumeSettings, which
        // hands out a dictionary or null.
        reply(settings.isDictionary() &&
              defaults_.writeValues({{"ResumeSettings", settings}}, UserDefaults::kAgentDomain, nullptr));
    });

    serve("readUserDebugValue:withCompletionHandler:", In<Obj>{}, Out<Obj>{}, [this](Obj key, Reply<Obj> reply) {
        const std::string* k = textOf(key);
        // Without internal content the answer is null before the file is touched, the same answer
        // as for a key that is not there.
        if (!k || !BuildInfo::hasInternalContent("corvane.Arvenel")) {
            reply(Value());
            return;
        }
        // Read on each call, so an edited file takes effect without restarting the agent.
        auto values = fs::readPropertyListFile(user_.homeUnderRoot() / ".CorvaneSetupDebugUser",
                                               {true, Value::Type::Dictionary});
        const Value* value = values ? values->find(*k) : nullptr;
        reply(value ? *value : Value());
    });
}

}  // namespace platform::services::useragent
