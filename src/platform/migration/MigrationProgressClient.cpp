/*
 * Turns the migration framework's bus events and state answers into a kept picture of the current
 * transfer plus calls to one listener. Events and the framework's loss are hopped from the
 * connection onto a serial queue, which also runs the silence timer and the listener calls, so the
 * listener hears one thing at a time. The fields that getters read are guarded by a mutex that is
 * not recursive: it is released before the listener, or a method that locks it again, is called.
 * State answers go through adopt, which weighs them against the events already heard. Simple
 * requests pass straight to the connection and answer a fallback on failure.
 */
#include "platform/migration/MigrationProgressClient.h"

#include "platform/dispatch/Timer.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/migration/MigrationBusNames.h"
#include "platform/migration/MigrationStates.h"

namespace platform::migration {

using ipc::Arguments;
using ipc::WireType;

namespace {

// A missing key and a value that is no whole number both read as 0, so callers cannot tell either
// from a real 0.
std::int64_t numberAt(const Value& value, std::string_view key) {
    const Value* found = value.find(key);
    return found ? wholeNumber(*found).value_or(0) : 0;
}

// A sender may encode a round value as an integer, so a fraction of 1 still reads as 1.0 through
// the second attempt.
double realAt(const Value& value, std::string_view key) {
    const Value* found = value.find(key);
    if (!found) return 0;
    if (auto real = found->realValue()) return *real;
    return static_cast<double>(wholeNumber(*found).value_or(0));
}

std::string textAt(const Value& value, std::string_view key) {
    const Value* found = value.find(key);
    return found && found->stringValue() ? *found->stringValue() : std::string();
}

// Shapes a text as the error dictionary the listener expects: the message sits one level down,
// under the user info.
Value finding(std::int64_t code, const std::string& text) {
    return Value::dictionary({{kFindingDomain, kFindingErrorDomain},
                              {kFindingCode, code},
                              {kFindingUserInfo, Value::dictionary({{kErrorLocalizedDescriptionKey, text}})}});
}

// Null covers both a missing key and a value of another type; callers skip the list in either
// case.
const Array* arrayAt(const Value& value, std::string_view key) {
    const Value* found = value.find(key);
    return found ? found->arrayValue() : nullptr;
}

}  // namespace

std::shared_ptr<MigrationProgressClient> MigrationProgressClient::make(std::weak_ptr<MigrationProgressListener> listener,
                                                                       std::string busAddress) {
    // The connection is stored in the client, so its handlers hold the client weakly; a strong
    // capture would be a cycle that keeps both alive.
    auto client = std::make_shared<MigrationProgressClient>(Token{}, std::move(listener));
    std::weak_ptr<MigrationProgressClient> weak = client;
    client->connection_ = MigrationConnection::make(std::move(busAddress), [weak](const Value& event) {
        // Locked twice on purpose: here to reach the queue, and again when the block runs, since
        // the client may be gone by then. A block still waiting does not prolong the client's
        // life.
        if (auto self = weak.lock()) self->queue_->async([weak, event] {
            if (auto self = weak.lock()) self->event(event);
        });
    });
    client->connection_->setLostHandler([weak] {
        if (auto self = weak.lock()) self->queue_->async([weak] {
            if (auto self = weak.lock()) self->lost();
        });
    });
    return client;
}

// Leaves connection_ empty; make fills it in. The private Token steers creation through make,
// which also gives the shared ownership that weak_from_this needs.
MigrationProgressClient::MigrationProgressClient(Token, std::weak_ptr<MigrationProgressListener> listener)
    : listener_(std::move(listener)), queue_(DispatchQueue::makeSerial("corvane.platform.migration.progress")) {}

MigrationProgressClient::~MigrationProgressClient() {
    if (silence_) silence_->cancel();
}

// `done` runs on success, on failure and when the client is already gone, so it means the attempt
// is over, not that the attach worked.
void MigrationProgressClient::start(std::function<void()> done) {
    connection_->call(
        kAttachMember, {}, {WireType::Object},
        [weak = weak_from_this(), done](Arguments reply) {
            Value state = std::get<Value>(reply.at(0));
            if (auto self = weak.lock()) {
                // Adopting on the queue puts the answer in line with the events, and `done` comes
                // after it, so a caller that reads the getters from `done` sees the adopted state.
                self->queue_->async([self, state, done] {
                    self->adopt(state);
                    if (done) done();
                });
            } else if (done) {
                done();
            }
        },
        [done](const Error&) {
            if (done) done();
        });
}

// The flag mutes the client because listener calls are made on what listener() returns, which is
// null from here on. It also keeps watchSilence from starting another count. The getters go on
// answering the last kept values.
void MigrationProgressClient::tearDown() {
    std::lock_guard lock(mutex_);
    tornDown_ = true;
    if (silence_) silence_->cancel();
}

// Takes the mutex itself, so it must not be called with mutex_ held.
std::shared_ptr<MigrationProgressListener> MigrationProgressClient::listener() const {
    std::lock_guard lock(mutex_);
    return tornDown_ ? nullptr : listener_.lock();
}

std::uint64_t MigrationProgressClient::engineState() const {
    std::lock_guard lock(mutex_);
    return engineState_;
}

std::uint64_t MigrationProgressClient::requestType() const {
    std::lock_guard lock(mutex_);
    return requestType_;
}

std::uint64_t MigrationProgressClient::requestState() const {
    std::lock_guard lock(mutex_);
    return requestState_;
}

std::optional<Value> MigrationProgressClient::sourceSystem() const {
    std::lock_guard lock(mutex_);
    return sourceSystem_;
}

bool MigrationProgressClient::isHostingWirelessAccessPoint() const {
    std::lock_guard lock(mutex_);
    return hosting_;
}

bool MigrationProgressClient::isJoinedToWirelessAccessPoint() const {
    std::lock_guard lock(mutex_);
    return joined_;
}

std::uint64_t MigrationProgressClient::effectiveConnectionMethod() const {
    std::lock_guard lock(mutex_);
    return connectionMethod_;
}

std::string MigrationProgressClient::fasterInterfaceRecommendation() const {
    std::lock_guard lock(mutex_);
    return recommendation_;
}

// Answers at once on the caller's thread from the kept value; an empty dictionary stands in until
// a connections event has come. The copy lets `done` run unlocked, so it may call the getters.
void MigrationProgressClient::allEstablishedConnections(std::function<void(Value)> done) {
    Value connections;
    {
        std::lock_guard lock(mutex_);
        connections = connections_.isNull() ? Value(Dictionary{}) : connections_;
    }
    done(std::move(connections));
}

// Reads both a kept state and a completion event. A success splits in two by its restart flag:
// with RestartRequired true it gives 2, with the flag false or missing 4. A number outside the
// enum falls through the switch to 0.
std::uint32_t MigrationProgressClient::requestStateOf(const Value& state) {
    switch (static_cast<MigrationRequestState>(numberAt(state, "RequestState"))) {
        case MigrationRequestState::None:
            return 0;
        case MigrationRequestState::Running:
            return 1;
        case MigrationRequestState::Succeeded: {
            const Value* outcome = state.find("Outcome");
            // The flag is looked for inside Outcome when there is one, otherwise beside the
            // request state itself.
            const Value* restart = outcome ? outcome->find("RestartRequired") : state.find("RestartRequired");
            return restart && restart->truthValue() ? 2 : 4;
        }
        case MigrationRequestState::Cancelled:
            return 5;
        case MigrationRequestState::Failed:
            return 6;
    }
    return 0;
}

// The order is errors, warnings, then coded findings. With Errors ["a"] and Warnings ["b"] the
// list is the string "a" followed by a dictionary with code kFindingWarning and the text "b".
// Entries of the first two lists that are not strings are dropped; a missing list adds nothing.
Value MigrationProgressClient::findingsOf(const Value& completion) {
    const Value* outcome = completion.find("Outcome");
    const Value& from = outcome ? *outcome : completion;
    Array list;
    // The engine's own errors are texts; its warnings carry the warning code.
    if (const Array* errors = arrayAt(from, "Errors"))
        for (const Value& error : *errors)
            if (error.stringValue()) list.push_back(error);
    if (const Array* warnings = arrayAt(from, "Warnings"))
        for (const Value& warning : *warnings)
            if (warning.stringValue()) list.push_back(finding(kFindingWarning, *warning.stringValue()));
    if (const Array* coded = arrayAt(from, "Findings"))
        for (const Value& item : *coded) list.push_back(finding(numberAt(item, "Code"), textAt(item, "Text")));
    return Value(std::move(list));
}

// Must run on the queue and without mutex_ held, as it locks in short steps and calls the listener
// between them.
void MigrationProgressClient::adopt(const Value& state) {
    std::string source;
    {
        std::lock_guard lock(mutex_);
        const std::uint32_t read = requestStateOf(state);
        // The state answers a call of its own, and the events, calls of the
        // framework's, can cross it: one read after the engine ended the
        // request may come before the completion event, one read before may
        // come after it. While the client follows the running request, only
        // its events move it (the completion tells the state the request had);
        // once its end was told, only an event starts the next one.
        const bool crossed = (following_ && read != 1) || (endTold_ && read == 1);
        // Two cases are held back: following a request and reading 4, where the completion event
        // is still to come, and having told the end and reading 1, which is an answer older than
        // that end. Without the first, the completion would report 4 as the state the request had
        // instead of 1.
        if (!crossed) {
            // Clamped before it becomes unsigned: -1 would otherwise turn into a huge state
            // number.
            engineState_ = static_cast<std::uint64_t>(std::max<std::int64_t>(numberAt(state, "EngineState"), 0));
            requestState_ = read;
            // The client hears the events of a request it found running: it
            // attached before the framework read the state.
            if (read == 1) following_ = true;
        }
        // Type and source are taken even from a crossed answer; only the engine and request states
        // are decided by the events.
        requestType_ = numberAt(state, "RequestType") > 0 ? 2 : 0;
        source = textAt(state, "SourceName");
    }
    if (!source.empty()) {
        // The state carries only the source's name; the full record has to be looked up among the
        // systems, and the listener hears of it once that answer is in.
        takeSystem(source);
    } else if (sourceSystem()) {
        {
            std::lock_guard lock(mutex_);
            sourceSystem_.reset();
            connectionMethod_ = 0;
        }
        // Reached only if a source was kept, so repeated answers without one do not tell the
        // listener again.
        if (auto target = listener()) target->sourceSystemChanged();
    }
    // Passing false lets a count already running go on; this starts one only for a running request
    // that has none, such as one found at the attach.
    if (requestState() == 1) watchSilence(false);
}

// A failed read is ignored and the kept values stand. The answer goes through the queue so that
// adopt never runs beside an event.
void MigrationProgressClient::refresh() {
    connection_->call(
        kProgressStateMember, {}, {WireType::Object},
        [weak = weak_from_this()](Arguments reply) {
            Value state = std::get<Value>(reply.at(0));
            if (auto self = weak.lock()) self->queue_->async([self, state] { self->adopt(state); });
        },
        [](const Error&) {});
}

// Finds the source by exact name in the framework's list. The fields are written under the mutex
// in the reply itself, and only the listener call goes to the queue, so the listener finds the new
// source already in place.
void MigrationProgressClient::takeSystem(const std::string& name) {
    connection_->call(
        kSystemsMember, {}, {WireType::Object},
        [weak = weak_from_this(), name](Arguments reply) {
            auto self = weak.lock();
            const Array* systems = std::get<Value>(reply.at(0)).arrayValue();
            if (!self || !systems) return;
            for (const Value& system : *systems) {
                if (textAt(system, "Name") != name) continue;
                const Value* network = system.find("Network");
                {
                    std::lock_guard lock(self->mutex_);
                    self->sourceSystem_ = system;
                    self->connectionMethod_ = network && network->truthValue() ? 1 : 0;
                }
                self->queue_->async([self] {
                    if (auto listener = self->listener()) listener->sourceSystemChanged();
                });
            }
        },
        [](const Error&) {});
}

// Locks mutex_ for its whole length, so callers release it first. With the two-minute bound, an
// event at 0:00 and another at 1:30 make the count end at 3:30, not at 2:00.
void MigrationProgressClient::watchSilence(bool restart) {
    std::lock_guard lock(mutex_);
    // An answer of the state is the framework's, not the transfer's: it can
    // arrive well after the transfer's last event, and counting from it would
    // put the reconnecting state off by as much.
    if (!restart && silence_ && !silence_->isCancelled()) return;
    // The old count goes before the check below, so a call made after the request ended or after
    // tearDown stops the count without starting another.
    if (silence_) silence_->cancel();
    silence_.reset();
    if (tornDown_ || requestState_ != 1) return;
    // The timer holds the client weakly, so a pending count does not keep it alive for up to two
    // minutes.
    silence_ = queue_->asyncAfter(kSilenceBound, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->mutex_);
            // This count is over (one replaced on the queue never runs): the
            // next state answer of a running request may start another.
            self->silence_.reset();
            // silent_ makes the reconnecting state be told once per silence; the next event clears
            // it.
            if (self->requestState_ != 1 || self->silent_) return;
            self->silent_ = true;
        }
        if (auto target = self->listener()) target->reconnecting(true);
    });
}

// Called only from event, on the queue, which is why the last time, byte count and rate need no
// mutex.
Value MigrationProgressClient::progressUpdate(const Value& event) {
    const double time = realAt(event, "Time");
    const std::int64_t bytes = numberAt(event, "BytesCopied");
    // The first event has nothing to measure against, an equal time would divide by zero, and a
    // falling byte count would give a negative rate. Such events leave the rate alone but still
    // become the base for the next one.
    if (lastTime_ > 0 && time > lastTime_ && bytes >= lastBytes_) {
        const double rate = static_cast<double>(bytes - lastBytes_) / (time - lastTime_);
        // A moving average that damps jumps. From 1000 bytes at 10 s to 5000 at 12 s the rate is
        // 2000, taken as it is; 13000 bytes at 14 s measure 4000, and the result is 2000 * 0.7 +
        // 4000 * 0.3 = 2600.
        smoothedRate_ = smoothedRate_ > 0 ? smoothedRate_ * 0.7 + rate * 0.3 : rate;
    }
    lastTime_ = time;
    lastBytes_ = bytes;
    Dictionary update{{kProgressCompletedItems, numberAt(event, "FilesCopied")},
                      {kProgressTotalItems, numberAt(event, "TotalFiles")},
                      {kProgressPhaseDescription, "Transferring your information"},
                      {kProgressCurrentPhase, std::int64_t{kPhaseCopying}},
                      {kProgressOverallProgress, realAt(event, "Fraction") * 100.0},
                      {kProgressOverallTimeRemaining, static_cast<std::int64_t>(realAt(event, "SecondsRemaining"))},
                      {kProgressSmoothedSizeRate, smoothedRate_}};
    return Value(std::move(update));
}

// Runs on the queue, one event at a time. Whatever its name, an event first ends a told silence;
// then the name picks the translation, and an unknown name does nothing more.
void MigrationProgressClient::event(const Value& event) {
    const std::string name = textAt(event, "Event");
    bool wasSilent = false;
    {
        std::lock_guard lock(mutex_);
        wasSilent = silent_;
        silent_ = false;
    }
    auto target = listener();
    // Told before the event's own call, so the listener has left its reconnecting state when the
    // news arrives.
    if (wasSilent && target) target->reconnecting(false);
    // The silence is counted from the event itself, before anyone hears of
    // it: whoever heard the event finds the count running.
    if (name != kEventStateChanged && name != kEventCompleted) watchSilence(true);
    if (name == kEventStateChanged) {
        const auto engine = numberAt(event, "EngineState");
        std::uint64_t previous = 0;
        {
            std::lock_guard lock(mutex_);
            // Kept from before the update so that a start can be told from a repeat: Preparing
            // announces a new request only if none was running.
            previous = requestState_;
            engineState_ = static_cast<std::uint64_t>(std::max<std::int64_t>(engine, 0));
            // Only Running is taken from this event. Any other request state is left for the
            // completion, which needs the earlier state to report it.
            if (numberAt(event, "RequestState") == static_cast<std::int64_t>(MigrationRequestState::Running)) {
                requestState_ = 1;
                following_ = true;
                endTold_ = false;
            }
        }
        watchSilence(true);
        // This event is not read for a source, so the state is fetched again to learn which system
        // the new request copies from.
        if (previous != 1 && engine == static_cast<std::int64_t>(MigrationEngineState::Preparing)) refresh();
        // An acknowledged request leaves the engine idle: its source goes away.
        if (engine == static_cast<std::int64_t>(MigrationEngineState::Idle)) refresh();
        if (target && previous != 1 && engine == static_cast<std::int64_t>(MigrationEngineState::Preparing)) {
            target->engineStartedWithRequestUUID({}, 2);
            // Making the incoming users comes before any file: the pathing phase.
            target->engineProgressUpdate(Value::dictionary(
                {{kProgressPhaseDescription, "Preparing"},
                 {kProgressCurrentPhase, std::int64_t{kPhasePathing}},
                 {kProgressPhaseSubDescription, "Making the incoming users"}}));
        }
        if (target) target->engineStateChanged(kListenerEngineRunning);
    } else if (name == kEventProgress) {
        if (target) target->engineProgressUpdate(progressUpdate(event));
    } else if (name == kEventSourceMissing) {
        if (target) target->engineStateChanged(event.find("Missing") && event.find("Missing")->truthValue()
                                                   ? kListenerEngineSourceMissing
                                                   : kListenerEngineRunning);
    } else if (name == kEventReconnecting) {
        const Value* back = event.find("Reconnected");
        // The event says whether the link is back, the listener wants the opposite; a missing flag
        // counts as still reconnecting.
        if (target) target->reconnecting(!(back && back->truthValue()));
    } else if (name == kEventWirelessSwitch) {
        const Value* attempting = event.find("Attempting");
        const Value* manual = event.find("Manual");
        if (target)
            target->attemptingWirelessNetworkSwitch(attempting && attempting->truthValue(), manual && manual->truthValue());
    } else if (name == kEventAccessPoint) {
        const Value* hosting = event.find("Hosting");
        std::lock_guard lock(mutex_);
        // No listener call goes with this flag; it is seen through isHostingWirelessAccessPoint.
        hosting_ = hosting && hosting->truthValue();
    } else if (name == kEventAccessPointCreated) {
        {
            std::lock_guard lock(mutex_);
            hosting_ = true;
        }
        // The password is asked for as a secret; it never travels in an event.
        const std::string network = textAt(event, "Name");
        connection_->call(
            kAccessPointPasswordMember, {}, {WireType::SecretString},
            [weak = weak_from_this(), network](Arguments reply) {
                auto self = weak.lock();
                auto password = std::get<std::optional<Secret>>(reply.at(0));
                // An absent password ends it here: the listener is not told of an access point it
                // could not show how to join, though hosting_ stays set.
                if (!self || !password) return;
                self->queue_->async([self, network, password = std::move(*password)] {
                    if (auto listener = self->listener()) listener->wirelessAccessPointCreated(network, password);
                });
            },
            [](const Error&) {});
    } else if (name == kEventConnections) {
        {
            std::lock_guard lock(mutex_);
            // A missing list keeps the earlier links, whereas a missing recommendation clears the
            // earlier one.
            if (const Value* connections = event.find("Connections")) connections_ = *connections;
            recommendation_ = textAt(event, "Recommendation");
        }
        if (target) {
            // Read without the mutex, which is sound because connections_ is written only in this
            // method, on this same queue.
            target->allEstablishedConnectionsChanged(connections_);
            target->fasterInterfaceRecommendationChanged();
        }
    } else if (name == kEventCompleted) {
        std::uint64_t previous = 0;
        // The completion event has the same shape as a kept state, so the same translation serves
        // both.
        std::uint32_t reached = requestStateOf(event);
        {
            std::lock_guard lock(mutex_);
            previous = requestState_;
            requestState_ = reached;
            engineState_ = 0;
            // From here a late answer still reading 1 is held back by endTold_, while one reading
            // the final state is accepted.
            following_ = false;
            endTold_ = true;
            if (silence_) silence_->cancel();
        }
        if (target) {
            // The engine's end is told first, then the result with its findings. For a normal
            // success the second call carries 1 and 4.
            target->engineStateChanged(kListenerEngineEnded);
            target->migrationRequestCompletedState(previous, reached, findingsOf(event));
        }
        return;
    }
}

void MigrationProgressClient::lost() {
    {
        // Were following_ left set, an answer of 0 from a restarted framework would count as
        // crossed and the request would read as running for good.
        std::lock_guard lock(mutex_);
        // The next life of the framework is heard afresh: its state is taken as it answers it.
        following_ = false;
        endTold_ = false;
        if (silence_) silence_->cancel();
    }
    if (auto target = listener()) target->daemonConnectionLost();
}

// Only asks. The kept request state does not change here; it moves when the completion event
// arrives.
void MigrationProgressClient::cancel(std::function<void(bool)> done) { yesNo(kCancelMember, std::move(done)); }

void MigrationProgressClient::declineAccessPoint() {
    std::lock_guard lock(mutex_);
    joined_ = false;
}

// The kept source is not cleared here but by the refresh that follows the engine's idle event.
void MigrationProgressClient::acknowledgeCompletion(std::function<void(bool)> done) {
    yesNo(kAcknowledgeCompletionMember, std::move(done));
}

void MigrationProgressClient::removeAbandonedBackups(std::function<void(bool)> done) {
    yesNo(kRemoveAbandonedBackupsMember, std::move(done));
}

void MigrationProgressClient::newPairingEnabled(std::function<void(bool)> done) {
    yesNo(kNewPairingEnabledMember, std::move(done));
}

// A failure and an answer that is no list both give an empty list. `done` is called unchecked, so
// it must not be empty.
void MigrationProgressClient::incompatibleApplications(std::function<void(Array)> done) {
    connection_->call(
        kIncompatibleApplicationsMember, {}, {WireType::Object},
        [done](Arguments reply) {
            const Array* list = std::get<Value>(reply.at(0)).arrayValue();
            done(list ? *list : Array{});
        },
        [done](const Error&) { done({}); });
}

// Asks the framework afresh and leaves the kept state alone, so it may differ from requestState()
// for a moment. A failed request answers (true, 6, its findings), a running one (false, 1, an
// empty list); no request at all, 0, is not an end either.
void MigrationProgressClient::isEngineDone(std::function<void(bool, std::uint32_t, Value)> done) {
    connection_->call(
        kProgressStateMember, {}, {WireType::Object},
        [done](Arguments reply) {
            const Value state = std::get<Value>(reply.at(0));
            const std::uint32_t request = requestStateOf(state);
            const bool ended = request != 0 && request != 1;
            done(ended, request, ended ? findingsOf(state) : Value(Array{}));
        },
        [done](const Error&) { done(false, 0, Value(Array{})); });
}

// False means either a no or a call that failed. The callbacks hold only `done`, which may be
// empty, and not the client; they run where the connection delivers the reply, not on the client's
// queue.
void MigrationProgressClient::yesNo(const char* member, std::function<void(bool)> done) {
    connection_->call(
        member, {}, {WireType::Bool},
        [done](Arguments reply) {
            if (done) done(std::get<bool>(reply.at(0)));
        },
        [done](const Error&) {
            if (done) done(false);
        });
}

}  // namespace platform::migration
