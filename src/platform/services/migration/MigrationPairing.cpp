/*
 * Plays out a simulated pairing with a PC as a chain of delayed steps, telling the calling client
 * about each stage. A start records a fresh number for the sender and schedules the Code step; run
 * then sends that step's event and schedules the next, through InProgress to End. The number
 * travels with the step, and a step whose number is no longer the sender's current one does
 * nothing, which is how a stop or a restart cancels work already queued. The map and the counter
 * are shared between callers and the queue, so mutex_ guards them, and it is released before an
 * event is sent.
 */
#include "platform/services/migration/MigrationPairing.h"

#include "platform/migration/MigrationPairingBusNames.h"
#include "platform/services/migration/MigrationScript.h"
#include "platform/services/migration/MigrationSources.h"

#include <fmt/format.h>

#include <optional>

namespace platform::services::migration {

using namespace platform::migration;
using ipc::CallContext;
using ipc::In;
using ipc::Out;
using ipc::Reply;

namespace {

// The first source the file marks as a Windows computer, by its identifier.
std::string firstWindowsSystem(const Value& document) {
    const Value* systems = document.find("Systems");
    if (!systems || !systems->arrayValue()) return {};
    for (const Value& system : *systems->arrayValue()) {
        if (!MigrationScript::flag(system, "Windows", false)) continue;
        // A marked system with neither an ID nor a Name is passed over and the search goes on.
        if (auto id = MigrationScript::text(system, "ID")) return *id;
        if (auto name = MigrationScript::text(system, "Name")) return *name;
    }
    return {};
}

}  // namespace

// One reading of the "Pairing" section with its defaults filled in. failWith is tested for
// presence, not for its value, so a code of 0 still ends the pairing as a failure.
struct MigrationPairing::Script {
    std::string code;
    std::string system;
    std::optional<std::int64_t> failWith;
    Duration codeAfter{};
    Duration pairAfter{};
    Duration completeAfter{};
};

MigrationPairing::MigrationPairing(std::shared_ptr<MigrationSources> sources, Tell tell)
    : sources_(std::move(sources)), tell_(std::move(tell)) {}

MigrationPairing::~MigrationPairing() {
    // Steps still to come find no pairing; one under way ends first.
    alive_.reset();
    queue_->sync([] {});
}

void MigrationPairing::registerOperations(ipc::ExportedInterface& interface) {
    interface.on(kStartPairingMember, In<>{}, Out<bool>{},
                 [this](const CallContext& caller, Reply<bool> reply) { reply(start(caller.sender)); });
    interface.on(kStopPairingMember, In<>{}, Out<bool>{},
                 [this](const CallContext& caller, Reply<bool> reply) { reply(stop(caller.sender)); });
}

MigrationPairing::Script MigrationPairing::script() {
    const Value pairing = MigrationScript::section(*sources_, "Pairing");
    Script script;
    // The fallback is computed on each call, even when the file gives a code. Draws of 7 and 42
    // give "007 042". Later steps draw again, but the Code step alone sends the result, so a
    // client sees one code per pairing.
    script.code = MigrationScript::text(pairing, "Code").value_or(
        fmt::format("{:03} {:03}", MigrationScript::randomBelow(1000), MigrationScript::randomBelow(1000)));
    script.system = MigrationScript::text(pairing, "System").value_or(firstWindowsSystem(sources_->document()));
    script.failWith = MigrationScript::number(pairing, "FailWith");
    script.codeAfter = MigrationScript::seconds(pairing, "CodeAfterSeconds", 0.5);
    script.pairAfter = MigrationScript::seconds(pairing, "PairAfterSeconds", 5);
    script.completeAfter = MigrationScript::seconds(pairing, "CompleteAfterSeconds", 1);
    return script;
}

bool MigrationPairing::start(const std::string& sender) {
    if (sender.empty()) return false;
    std::uint64_t pairing = 0;
    {
        std::lock_guard lock(mutex_);
        // Numbers are not reused, so overwriting the sender's entry is enough to retire its
        // earlier pairing: if that was 4 and this is 5, a queued step carrying 4 fails the check
        // in current().
        pairing = ++next_;
        pairings_[sender] = pairing;
    }
    log_.write(log::Level::Default, "A pairing with the PC starts");
    // With the default delays the code is sent after 0.5 s, progress at 5.5 s and the end at 6.5
    // s, since each delay counts from the step before.
    schedule(sender, pairing, Step::Code, script().codeAfter);
    return true;
}

bool MigrationPairing::stop(const std::string& sender) {
    std::lock_guard lock(mutex_);
    // Steps already queued are not withdrawn; they run later, find no entry and return. The result
    // is false when the sender had no pairing, including one that already ended.
    const bool stopped = pairings_.erase(sender) != 0;
    if (stopped) log_.write(log::Level::Default, "The pairing with the PC stops");
    return stopped;
}

bool MigrationPairing::current(const std::string& sender, std::uint64_t pairing) {
    std::lock_guard lock(mutex_);
    auto it = pairings_.find(sender);
    return it != pairings_.end() && it->second == pairing;
}

void MigrationPairing::schedule(const std::string& sender, std::uint64_t pairing, Step step, Duration after) {
    // The queued block holds a weak reference, so it does not keep alive_ set, and it must test it
    // before touching any member through this.
    std::weak_ptr<bool> alive = alive_;
    queue_->asyncAfter(after, [this, alive, sender, pairing, step] {
        if (!alive.lock()) return;
        run(sender, pairing, step);
    });
}

void MigrationPairing::run(const std::string& sender, std::uint64_t pairing, Step step) {
    if (!current(sender, pairing)) return;
    // The file is read at each step, so a test or a person may change the outcome meanwhile.
    const Script script = this->script();
    switch (step) {
        case Step::Code:
            tell_(sender, Value::dictionary({{"Event", kEventPairingStarted}, {"Code", script.code}}));
            schedule(sender, pairing, Step::InProgress, script.pairAfter);
            break;
        case Step::InProgress:
            tell_(sender, Value::dictionary({{"Event", kEventPairingInProgress}}));
            schedule(sender, pairing, Step::End, script.completeAfter);
            break;
        case Step::End: {
            {
                // The entry goes before the final event is sent, so a client that reacts to the
                // event finds no pairing running. The inner scope releases mutex_ before tell_ is
                // called.
                std::lock_guard lock(mutex_);
                pairings_.erase(sender);
            }
            if (script.failWith) {
                log_.write(log::Level::Default, fmt::format("The pairing with the PC failed with code {}", *script.failWith));
                tell_(sender, Value::dictionary({{"Event", kEventPairingFailed},
                                                 {"ErrorCode", *script.failWith},
                                                 {"Description", fmt::format("The PC ended the pairing ({})",
                                                                             *script.failWith)}}));
            } else {
                log_.write(log::Level::Default, fmt::format("The pairing with the PC completed with {}", script.system));
                tell_(sender, Value::dictionary({{"Event", kEventPairingCompleted}, {"System", script.system}}));
            }
            break;
        }
    }
}

}  // namespace platform::services::migration
