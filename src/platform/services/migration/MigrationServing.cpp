/*
 * Simulates another computer connecting to this one, as a small state machine driven by bus calls
 * and timed steps. start opens a session and schedules connect, which draws a passcode; accept
 * then schedules pair, while reject withdraws the passcode and schedules connect again. Calls and
 * steps share their state under mutex_, and each step carries the session number it was made for,
 * so one that has been overtaken does nothing. Changes made by connect, pair and reject are sent
 * to the owner through tellOwner.
 */
#include "platform/services/migration/MigrationServing.h"

#include "platform/migration/MigrationPairingBusNames.h"
#include "platform/services/migration/MigrationScript.h"
#include "platform/services/migration/MigrationSources.h"

#include <fmt/format.h>

#include <cstdlib>

namespace platform::services::migration {

using namespace platform::migration;
using ipc::CallContext;
using ipc::In;
using ipc::Out;
using ipc::Reply;

// One reading of the scripted behaviour. Operations take it before locking mutex_ and use that
// copy throughout.
struct MigrationServing::Script {
    bool serviceRecord = true;
    std::uint64_t unableToStartReason = 0;
    bool sharedSecret = false;
    Duration connectAfter{};
    Duration pairAfter{};
    bool crashOnAccept = false;
};

MigrationServing::MigrationServing(std::shared_ptr<MigrationSources> sources, Tell tell)
    : sources_(std::move(sources)), tell_(std::move(tell)) {}

MigrationServing::~MigrationServing() {
    // The order matters: with alive_ gone, steps that come due later return before touching this
    // object, and the sync then waits for one already running. The other way round, a step could
    // begin between the two.
    alive_.reset();
    queue_->sync([] {});
}

void MigrationServing::registerOperations(ipc::ExportedInterface& interface) {
    interface.on(kSourceServiceRecordMember, In<>{}, Out<Value>{},
                 [this](const CallContext&, Reply<Value> reply) { reply(serviceRecord()); });
    interface.on(kStartServingMember, In<>{}, Out<Value>{},
                 [this](const CallContext& caller, Reply<Value> reply) {
                     // Capturing reply by reference works because start calls the answer before it
                     // returns and does not keep it.
                     start(caller.sender, [&reply](const Value& state) { reply(state); });
                 });
    interface.on(kStopServingMember, In<>{}, Out<bool>{},
                 [this](const CallContext& caller, Reply<bool> reply) { reply(stop(caller.sender)); });
    interface.on(kAcceptTrustedPasscodeMember, In<>{}, Out<bool>{},
                 [this](const CallContext& caller, Reply<bool> reply) { reply(accept(caller.sender)); });
    interface.on(kRejectTrustedPasscodeMember, In<>{}, Out<bool>{},
                 [this](const CallContext& caller, Reply<bool> reply) { reply(reject(caller.sender)); });
}

MigrationServing::Script MigrationServing::script() {
    const Value serving = MigrationScript::section(*sources_, "Serving");
    Script script;
    script.serviceRecord = MigrationScript::flag(serving, "ServiceRecord", true);
    const auto reason = MigrationScript::number(serving, "UnableToStartReason").value_or(0);
    // A negative number counts as no reason: -3 becomes 0 and the server starts, while 4 is kept
    // and prevents it.
    script.unableToStartReason = reason > 0 ? static_cast<std::uint64_t>(reason) : 0;
    script.sharedSecret = MigrationScript::flag(serving, "SharedSecret", false);
    script.connectAfter = MigrationScript::seconds(serving, "ConnectAfterSeconds", 3);
    script.pairAfter = MigrationScript::seconds(serving, "PairAfterSeconds", 1);
    script.crashOnAccept = MigrationScript::flag(serving, "CrashOnAccept", false);
    return script;
}

Value MigrationServing::serviceRecord() {
    const Script script = this->script();
    return Value::dictionary({{"Valid", script.serviceRecord},
                              {"UnableToStartReason", static_cast<std::int64_t>(script.unableToStartReason)}});
}

// The caller must hold mutex_. Passcode is present only while one is drawn, so a missing key
// differs from the valid passcode 0. It travels as a number: 001234 arrives as 1234, without its
// leading zeros.
Value MigrationServing::stateLocked() const {
    Value state = Value::dictionary({{"Event", kEventSourceState},
                                     {"Serving", serving_},
                                     {"Paired", paired_},
                                     {"SharedSecret", sharedSecret_},
                                     {"UnableToStartReason", static_cast<std::int64_t>(reason_)}});
    if (passcode_) state["Passcode"] = static_cast<std::int64_t>(*passcode_);
    return state;
}

Value MigrationServing::start(const std::string& sender, const std::function<void(const Value&)>& answer) {
    const Script script = this->script();
    std::uint64_t session = 0;
    Value state;
    {
        std::lock_guard lock(mutex_);
        // The new number voids the steps of any earlier session: a connect waiting for session 1
        // does nothing once this is 2. Ownership passes to the new caller even if the script then
        // keeps the server from starting, and the previous owner is not told.
        session = ++session_;
        owner_ = sender;
        paired_ = false;
        passcode_.reset();
        sharedSecret_ = script.sharedSecret;
        reason_ = script.unableToStartReason;
        serving_ = reason_ == 0;
        state = stateLocked();
    }
    if (script.unableToStartReason != 0) {
        log_.write(log::Level::Error,
                   fmt::format("The source server cannot start (reason {})", script.unableToStartReason));
        if (answer) answer(state);
        return state;
    }
    log_.write(log::Level::Default, "Serving this computer to other computers");
    // The caller has its answer before the other computer can connect: an
    // answer sent after the connection's event would take its passcode away.
    if (answer) answer(state);
    after(script.connectAfter, session, [this, session] { connect(session); });
    return state;
}

bool MigrationServing::stop(const std::string& sender) {
    std::lock_guard lock(mutex_);
    // Only the owner of a running server can stop it, so a second stop gives false.
    if (sender != owner_ || !serving_) return false;
    ++session_;
    serving_ = false;
    passcode_.reset();
    log_.write(log::Level::Default, "Stopped serving this computer");
    return true;
}

bool MigrationServing::accept(const std::string& sender) {
    const Script script = this->script();
    std::uint64_t session = 0;
    {
        std::lock_guard lock(mutex_);
        if (sender != owner_ || !serving_ || !passcode_) return false;
        // The number is kept, not raised, because pairing continues this connection. A stop, a new
        // start or a rejection during the delay raises it and so cancels the pairing.
        session = session_;
    }
    log_.write(log::Level::Default, "The passcode was trusted on this computer");
    if (script.crashOnAccept) {
        log_.write(log::Level::Error, "The migration framework ends here, as its file asks");
        // Ends the process at once with status 70, running no destructors, so the caller of accept
        // never gets a reply.
        std::_Exit(70);
    }
    after(script.pairAfter, session, [this, session] { pair(session); });
    return true;
}

bool MigrationServing::reject(const std::string& sender) {
    const Script script = this->script();
    std::uint64_t session = 0;
    {
        std::lock_guard lock(mutex_);
        if (sender != owner_ || !serving_ || !passcode_) return false;
        // connect does nothing while a passcode is set, so it has to be cleared for the next
        // attempt. The raised session also cancels a pairing that an earlier accept had scheduled.
        passcode_.reset();
        session = ++session_;
    }
    log_.write(log::Level::Default, "The passcode was rejected; the other computer may try again");
    // Told before the next connection is scheduled, so that even with no delay the withdrawal goes
    // out ahead of the new passcode.
    tellOwner();
    // The other computer tries again, with a new passcode.
    after(script.connectAfter, session, [this, session] { connect(session); });
    return true;
}

// Runs step on the serial queue after the delay, provided the object is alive, the session is
// still current and the server is running. The lock is released before the step because connect
// and pair take it themselves; they repeat the check since the session may change in between.
void MigrationServing::after(Duration delay, std::uint64_t session, std::function<void()> step) {
    std::weak_ptr<bool> alive = alive_;
    queue_->asyncAfter(delay, [this, alive, session, step = std::move(step)] {
        if (!alive.lock()) return;
        {
            std::lock_guard lock(mutex_);
            if (session != session_ || !serving_) return;
        }
        step();
    });
}

void MigrationServing::connect(std::uint64_t session) {
    {
        std::lock_guard lock(mutex_);
        if (session != session_ || !serving_ || passcode_ || paired_) return;
        // Gives 0 to 999999. It is drawn under the lock, together with the check that no passcode
        // is set yet.
        passcode_ = MigrationScript::randomBelow(1000000);
    }
    log_.write(log::Level::Default, "Another computer connected; a passcode is shown on both");
    tellOwner();
}

void MigrationServing::pair(std::uint64_t session) {
    {
        std::lock_guard lock(mutex_);
        if (session != session_ || !serving_ || !passcode_) return;
        paired_ = true;
    }
    log_.write(log::Level::Default, "The other computer trusted the passcode: paired");
    tellOwner();
}

// Copies the owner and state under the lock and calls tell_ after releasing it, so the callback
// never runs with mutex_ held. Callers must have released the mutex as well. The state is the one
// at this moment, which may already be newer than the change that led here.
void MigrationServing::tellOwner() {
    std::string owner;
    Value state;
    {
        std::lock_guard lock(mutex_);
        owner = owner_;
        state = stateLocked();
    }
    if (!owner.empty()) tell_(owner, state);
}

}  // namespace platform::services::migration
