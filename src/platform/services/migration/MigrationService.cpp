/*
 * Puts the migration engine, scanner, pairing and source server behind one bus interface and
 * carries their events back to clients. The constructor builds the parts over one shared sources
 * object and collects their operations; start then offers them on the bus with a uid check in
 * front. Operations that concern a running transfer also record their caller as a listener, and
 * broadcast sends to that set while tell reaches a single connection. The listeners and the
 * unlocked key bags are both guarded by mutex_, because events and bus failures can arrive outside
 * the calls.
 */
#include "platform/services/migration/MigrationService.h"

#include "platform/directory/PasswordVerifier.h"
#include "platform/directory/UserDatabase.h"
#include "platform/migration/MigrationBusNames.h"
#include "platform/services/platformd/PlatformCallers.h"
#include "platform/services/sysadmin/ActionRecorder.h"

#include <fmt/format.h>

namespace platform::services::migration {

using namespace platform::migration;
using ipc::CallContext;
using ipc::In;
using ipc::Out;
using ipc::Reply;

namespace {
// A listener that does not take an event within this long is dropped.
constexpr ipc::Timeout kEventTimeout = std::chrono::seconds(30);
}  // namespace

MigrationService::MigrationService() : MigrationService(Options{}) {}

MigrationService::MigrationService(Options options)
    : options_(std::move(options)),
      sources_(std::make_shared<MigrationSources>()),
      engine_(std::make_unique<MigrationEngine>(sources_)),
      interface_(std::make_shared<ipc::ExportedInterface>(kMigrationInterfaceName)) {
    // All operations are on the interface before start hands it to the host, so no client can meet
    // a half-filled one.
    registerOperations();
    scanner_ = std::make_unique<MigrationScanner>(sources_);
    scanner_->registerOperations(
        *interface_, [this](const std::string& sender) { listen(sender); }, [this](const Value& event) { broadcast(event); });
    engine_->setEventSink([this](const Value& event) { broadcast(event); });
    // Pairing and serving answer to one caller. The serving state can carry a passcode, which must
    // not reach every listener as a broadcast would.
    auto tellOne = [this](const std::string& sender, const Value& event) { tell(sender, event); };
    pairing_ = std::make_unique<MigrationPairing>(sources_, tellOne);
    pairing_->registerOperations(*interface_);
    serving_ = std::make_unique<MigrationServing>(sources_, tellOne);
    serving_->registerOperations(*interface_);
}

MigrationService::~MigrationService() {
    // The bus first, then the calls it had already accepted, and only then
    // the engine they use; its own threads end last, and an event they send
    // meanwhile finds no listener.
    stop();
    calls_->sync([] {});
    // A scanner's wait for an unlock ends before the bus it tells on goes.
    scanner_.reset();
    pairing_.reset();
    serving_.reset();
    engine_.reset();
}

bool MigrationService::start(const std::string& busAddress, Error* error) {
    const bool started = host_.start(
        {kMigrationServiceName, kMigrationObjectPath, busAddress, calls_}, {interface_},
        [this](const CallContext& caller) {
            // Runs with the caller's uid as the host reports it; returning false refuses the call,
            // and the log names the member and uid.
            bool allowed = mayCall(caller.uid);
            if (!allowed)
                log_.write(log::Level::Error, fmt::format("Refused {} to uid {}", caller.member, caller.uid));
            return allowed;
        },
        log_, error);
    // Resumed only once the host has started, so a failed start leaves an interrupted request
    // untouched.
    if (started) engine_->resumeIfInterrupted();
    return started;
}

void MigrationService::stop() { host_.stop(); }

void MigrationService::setDisconnectedHandler(std::function<void()> handler) {
    host_.setDisconnectedHandler(std::move(handler));
}

bool MigrationService::mayCall(uid_t uid) const {
    // Tested before either list, so an unidentified caller is refused even if the options happen
    // to contain this value.
    if (uid == CallContext::kUnknownUid) return false;
    if (options_.allowedUids.empty()) return platformd::PlatformCallers::isTrusted(uid);
    // A non-empty set replaces the default callers and does not add to them: with {501}, uid 0 is
    // refused.
    return options_.allowedUids.count(uid) != 0;
}

bool MigrationService::keyBagUnlocked(uid_t uid) const {
    std::lock_guard lock(mutex_);
    return unlockedKeyBags_.count(uid) != 0;
}

void MigrationService::registerOperations() {
    interface_->on(kSystemsMember, In<>{}, Out<Value>{}, [this](const CallContext&, Reply<Value> reply) {
        Array systems;
        for (const auto& system : sources_->systems()) systems.push_back(system.publicValue());
        reply(Value(std::move(systems)));
    });
    interface_->on(kSizeSystemSelector, In<Value>{}, Out<Value, std::optional<Error>>{},
                   [this](const CallContext& caller, Value name, Reply<Value, std::optional<Error>> reply) {
                       // The customizing client hears its source drop and come back.
                       listen(caller.sender);
                       Error error;
                       // The engine is asked only when the argument is a string; otherwise the
                       // error is filled in just below as an unknown system.
                       auto size = name.stringValue() ? engine_->size(*name.stringValue(), &error) : std::nullopt;
                       if (!name.stringValue())
                           error = Error(kMigrationErrorDomain, kMigrationErrorNoSuchSystem, Value());
                       if (size)
                           reply(std::move(*size), std::nullopt);
                       else
                           reply(Value(), error);
                       // Moving the value out above leaves the optional engaged, so it still tells
                       // whether sizing worked. The drop follows the reply so that the client gets
                       // its size before it hears that the source went away.
                       if (size) dropWhileCustomizing(*name.stringValue());
                   });
    interface_->on(kCapacityMember, In<>{}, Out<Value>{}, [this](const CallContext&, Reply<Value> reply) {
        reply(Value::dictionary({{"FreeBytes", engine_->freeBytes()}}));
    });
    interface_->on(kSubmitRequestSelector, In<Value>{}, Out<std::optional<Error>>{},
                   [this](const CallContext& caller, Value request, Reply<std::optional<Error>> reply) {
                       // Recorded before the request is submitted, so the caller is already a
                       // listener when the first events of its transfer go out. A refused caller
                       // stays recorded too.
                       listen(caller.sender);
                       auto refusal = engine_->submit(request);
                       // The refusal is logged first because the reply below moves it away.
                       if (refusal)
                           log_.write(log::Level::Error, fmt::format("Refused a migration request from uid {}: {}",
                                                                     caller.uid, refusal->description()));
                       reply(std::move(refusal));
                   });
    interface_->on(kCancelMember, In<>{}, Out<bool>{},
                   [this](const CallContext&, Reply<bool> reply) { reply(engine_->cancel()); });
    interface_->on(kProgressStateMember, In<>{}, Out<Value>{},
                   [this](const CallContext&, Reply<Value> reply) { reply(engine_->state()); });
    interface_->on(kAttachMember, In<>{}, Out<Value>{}, [this](const CallContext& caller, Reply<Value> reply) {
        // Listening comes before reading the state: a change between the two is then broadcast to
        // the caller as well, where the opposite order could lose it. The extra events further
        // down use tell, so clients already attached do not hear them again.
        listen(caller.sender);
        reply(engine_->state());
        // A request that ended with a restart is told as ended to whoever follows it after that restart.
        if (auto completion = engine_->completionAfterRestart()) tell(caller.sender, *completion);
        // A source away when the client comes is told to it as it was to those already there.
        for (const Value& event : engine_->standingLinkEvents()) tell(caller.sender, event);
    });
    interface_->on(kContentProtectionMember, In<>{}, Out<Value>{},
                   [this](const CallContext&, Reply<Value> reply) { reply(sources_->contentProtection()); });
    interface_->on(kUnlockKeyBagSelector, In<std::optional<Secret>, std::uint32_t>{}, Out<bool>{},
                   [this](const CallContext&, std::optional<Secret> password, std::uint32_t uid, Reply<bool> reply) {
                       // Without a password the answer is false and no user is looked up.
                       reply(password && unlockKeyBag(*password, uid));
                   });
    interface_->on(kLockKeyBagSelector, In<std::uint32_t>{}, Out<bool>{},
                   [this](const CallContext&, std::uint32_t uid, Reply<bool> reply) {
                       std::lock_guard lock(mutex_);
                       // The answer is whether the bag was unlocked until now; locking it a second
                       // time gives false.
                       reply(unlockedKeyBags_.erase(uid) != 0);
                   });
    registerProgressOperations();
    interface_->on(kPrepareForRestartMember, In<>{}, Out<bool>{}, [this](const CallContext&, Reply<bool> reply) {
        engine_->restartPrepared();
        sysadmin::ActionRecorder recorder;
        reply(recorder.perform("prepareRestartForMigration"));
    });
    interface_->on(kPrepareShoveAndTemplateMigrationMember, In<>{}, Out<bool>{},
                   [](const CallContext&, Reply<bool> reply) {
                       sysadmin::ActionRecorder recorder;
                       reply(recorder.perform("prepareShoveAndTemplateMigration"));
                   });
}

bool MigrationService::unlockKeyBag(const Secret& password, std::uint32_t uid) {
    auto user = directory::UserDatabase::userWithUID(uid);
    // An unknown uid and a wrong password end alike, with false and the same log line, so the
    // caller cannot tell them apart.
    if (!user || !directory::PasswordVerifier::verify(password, user->passwordVerifier)) {
        log_.write(log::Level::Error, fmt::format("The key bag of uid {} stays locked: the password does not match", uid));
        return false;
    }
    // Taken only after the password check, so that a slow verification does not hold up events or
    // other users of the mutex.
    std::lock_guard lock(mutex_);
    unlockedKeyBags_.insert(uid);
    return true;
}

void MigrationService::listen(const std::string& sender) {
    // Without a bus name there is nothing to call back. The set keeps a name once, so a client
    // that both attaches and submits still gets a single copy of each event.
    if (sender.empty()) return;
    std::lock_guard lock(mutex_);
    listeners_.insert(sender);
}

void MigrationService::broadcast(const Value& event) {
    // The names are copied so that the mutex is free during the bus calls; the failure handler
    // below locks it as well, and std::mutex cannot be locked twice by one thread.
    std::set<std::string> listeners;
    {
        std::lock_guard lock(mutex_);
        listeners = listeners_;
    }
    auto* listener = host_.listener();
    if (!listener) return;
    for (const auto& name : listeners) {
        listener->callPeer(
            name, kListenerObjectPath, kListenerInterfaceName,
            ipc::Call{kMigrationEventMember, {event}, {}, kEventTimeout}, [](ipc::Arguments) {},
            [this, name](const Error&) {
                // One failed or timed-out call removes the listener. It hears events again after
                // its next attach, submit or sizing call.
                std::lock_guard lock(mutex_);
                listeners_.erase(name);
            });
    }
}

// Sends to one connection, whether or not it is in the listener set. Unlike in broadcast, a failed
// call is ignored and leaves the set as it is; without a bus listener the event is discarded.
void MigrationService::tell(const std::string& sender, const Value& event) {
    auto* listener = host_.listener();
    if (!listener || sender.empty()) return;
    listener->callPeer(sender, kListenerObjectPath, kListenerInterfaceName,
                       ipc::Call{kMigrationEventMember, {event}, {}, kEventTimeout}, [](ipc::Arguments) {},
                       [](const Error&) {});
}

}  // namespace platform::services::migration
