/*
 * Keeps a local copy of the source server's state and tells an observer which parts of it changed.
 * State arrives two ways, as the reply to startServingOtherKivos() and as kEventSourceState
 * events, and both end in apply(), which replaces the copy under the mutex and notifies after
 * releasing it. The getters read that copy and make no bus call. Stopping and answering the
 * passcode are sent without waiting for a result. Loss of the connection goes through crashed().
 */
#include "platform/migration/MigrationSourceClient.h"

#include "platform/foundation/WholeNumber.h"
#include "platform/migration/MigrationConnection.h"
#include "platform/migration/MigrationPairingBusNames.h"

#include <mutex>
#include <vector>

namespace platform::migration {
namespace {

using ipc::Arguments;
using ipc::WireType;

// A missing key reads as false, so a state passed to apply() must be complete: one without
// "Paired" would clear paired_.
bool flag(const Value& state, const char* key) {
    const Value* value = state.find(key);
    return value && value->truthValue();
}

std::optional<std::int64_t> number(const Value& state, const char* key) {
    const Value* value = state.find(key);
    return value ? wholeNumber(*value) : std::nullopt;
}

class BusSourceClient final : public MigrationSourceClient, public std::enable_shared_from_this<BusSourceClient> {
public:
    void connect(std::string busAddress) {
        // weak_from_this() works only once a shared_ptr owns the object, so this cannot move into
        // the constructor. The weak pointer also avoids a cycle, as the client owns the connection
        // that stores these handlers.
        std::weak_ptr<BusSourceClient> weak = weak_from_this();
        connection_ = MigrationConnection::make(std::move(busAddress), [weak](const Value& event) {
            auto self = weak.lock();
            const Value* name = event.find("Event");
            const std::string* text = name ? name->stringValue() : nullptr;
            if (self && text && *text == kEventSourceState) self->apply(event);
        });
        connection_->setLostHandler([weak] {
            if (auto self = weak.lock()) self->crashed();
        });
    }

    void startServingOtherKivos(std::function<void()> done) override {
        std::weak_ptr<BusSourceClient> weak = weak_from_this();
        connection_->call(
            kStartServingMember, {}, {WireType::Object},
            [weak, done](Arguments reply) {
                // The state is applied before the completion runs, so the completion can read
                // serving() and unableToStartReason() at once. It runs even if the client is gone
                // by then.
                if (auto self = weak.lock()) self->apply(std::get<Value>(reply.at(0)));
                done();
            },
            [done](const Error&) { done(); });
    }

    void stopServing() override { send(kStopServingMember); }
    void acceptTrustedPasscode() override { send(kAcceptTrustedPasscodeMember); }
    void rejectTrustedPasscode() override { send(kRejectTrustedPasscodeMember); }

    void canGenerateValidServiceRecord(std::function<void(bool)> done) override {
        std::weak_ptr<BusSourceClient> weak = weak_from_this();
        connection_->call(
            kSourceServiceRecordMember, {}, {WireType::Object},
            [weak, done](Arguments reply) {
                const Value& answer = std::get<Value>(reply.at(0));
                if (auto self = weak.lock()) {
                    // The lock ends with this block, before the completion runs. The completion
                    // may call unableToStartReason(), which takes the same non-recursive mutex.
                    std::lock_guard lock(self->mutex_);
                    self->reason_ = static_cast<std::uint64_t>(number(answer, "UnableToStartReason").value_or(0));
                }
                done(flag(answer, "Valid"));
            },
            [done](const Error&) { done(false); });
    }

    bool serving() const override { return read([](const BusSourceClient& c) { return c.serving_; }); }
    bool paired() const override { return read([](const BusSourceClient& c) { return c.paired_; }); }
    std::optional<std::uint32_t> passcode() const override {
        std::lock_guard lock(mutex_);
        return passcode_;
    }
    bool usesSharedSecret() const override { return read([](const BusSourceClient& c) { return c.sharedSecret_; }); }
    std::uint64_t unableToStartReason() const override {
        std::lock_guard lock(mutex_);
        return reason_;
    }
    bool daemonCrashed() const override { return read([](const BusSourceClient& c) { return c.crashed_; }); }

    void setObserver(Observer observer) override {
        std::lock_guard lock(mutex_);
        observer_ = std::move(observer);
    }

private:
    // Takes a plain function pointer, so the lambdas passed in cannot capture; it serves the bool
    // fields only.
    bool read(bool (*get)(const BusSourceClient&)) const {
        std::lock_guard lock(mutex_);
        return get(*this);
    }

    void send(const char* member) {
        // The answer and any error are dropped. This leaves the local copy untouched; it changes
        // when a state next reaches apply().
        connection_->call(member, {}, {WireType::Bool}, [](Arguments) {}, [](const Error&) {});
    }

    // Takes the server's state and tells what changed.
    void apply(const Value& state) {
        // Changed keys and a copy of the observer are collected under the lock and used after it.
        // Calling the observer inside would deadlock as soon as it read a getter. An observer
        // replaced in the meantime may still receive this round.
        std::vector<std::string> changed;
        Observer observer;
        {
            std::lock_guard lock(mutex_);
            auto set = [&changed](bool& field, bool value, const char* key) {
                if (field == value) return;
                field = value;
                changed.push_back(key);
            };
            set(serving_, flag(state, "Serving"), "serving");
            set(paired_, flag(state, "Paired"), "paired");
            // The shared secret and the reason are stored without a notification; neither is among
            // the observed keys.
            sharedSecret_ = flag(state, "SharedSecret");
            reason_ = static_cast<std::uint64_t>(number(state, "UnableToStartReason").value_or(0));
            std::optional<std::uint32_t> passcode;
            // Accepts at most six decimal digits: 42 is kept as 42, while 1000000, a negative
            // number or a missing key leaves no passcode. The range check also makes the narrowing
            // cast lossless. Losing a held passcode counts as a change and is told.
            if (auto code = number(state, "Passcode"); code && *code >= 0 && *code <= 999999)
                passcode = static_cast<std::uint32_t>(*code);
            if (passcode != passcode_) {
                passcode_ = passcode;
                changed.push_back("passcode");
            }
            observer = observer_;
        }
        if (observer)
            for (const auto& key : changed) observer(key);
    }

    void crashed() {
        Observer observer;
        {
            std::lock_guard lock(mutex_);
            // Makes the notice a one-time event: crashed_ is never reset, so a second call returns
            // here.
            if (crashed_) return;
            crashed_ = true;
            serving_ = false;
            observer = observer_;
        }
        if (observer) observer("daemonCrashed");
    }

    // Set by connect() before make() hands the client out, and not reassigned later, so it is used
    // without the mutex.
    std::shared_ptr<MigrationConnection> connection_;
    mutable std::mutex mutex_;
    Observer observer_;
    bool serving_ = false;
    bool paired_ = false;
    bool sharedSecret_ = false;
    bool crashed_ = false;
    std::uint64_t reason_ = 0;
    std::optional<std::uint32_t> passcode_;
};

}  // namespace

std::shared_ptr<MigrationSourceClient> MigrationSourceClient::make(std::string busAddress) {
    auto client = std::make_shared<BusSourceClient>();
    // Connecting is a second step because the handlers need a weak pointer to an object already
    // owned by a shared_ptr.
    client->connect(std::move(busAddress));
    return client;
}

}  // namespace platform::migration
