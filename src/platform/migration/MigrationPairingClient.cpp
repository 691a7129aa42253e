/*
 * Runs a pairing with another computer over the migration connection and tells a listener how it
 * goes. Starting and stopping send calls to the service, while progress comes back as events that
 * event() sorts by name. Three flags under one mutex decide whether something may still be told:
 * live() guards the interim news, and end() lets a single outcome through, whether it comes from
 * an event, a failed call or a lost connection.
 */
#include "platform/migration/MigrationPairingClient.h"

#include "platform/foundation/WholeNumber.h"
#include "platform/migration/MigrationConnection.h"
#include "platform/migration/MigrationPairingBusNames.h"

#include <atomic>
#include <mutex>

namespace platform::migration {
namespace {

using ipc::Arguments;
using ipc::WireType;

// A missing key and a value that is not text both give an empty string, which event() matches to
// no event name.
std::string text(const Value& event, const char* key) {
    const Value* value = event.find(key);
    return value && value->stringValue() ? *value->stringValue() : std::string();
}

Error pairingError(std::int64_t code, std::string description) {
    return Error(kPairingErrorDomain, code,
                 Value::dictionary({{kErrorLocalizedDescriptionKey, std::move(description)}}));
}

// One client per pairing page. Its state is guarded: events arrive on the
// connection's queue while the page starts and stops on the main thread.
class BusPairingClient final : public MigrationPairingClient, public std::enable_shared_from_this<BusPairingClient> {
public:
    explicit BusPairingClient(std::weak_ptr<MigrationPairingListener> listener) : listener_(std::move(listener)) {}

    void connect(std::string busAddress) {
        // Weak because the client owns the connection that keeps this handler; a strong reference
        // would form a cycle and neither would be destroyed.
        std::weak_ptr<BusPairingClient> weak = weak_from_this();
        connection_ = MigrationConnection::make(std::move(busAddress), [weak](const Value& event) {
            if (auto self = weak.lock()) self->event(event);
        });
        connection_->setLostHandler([weak] {
            if (auto self = weak.lock()) self->fail(pairingError(0, "The migration framework is gone"));
        });
    }

    ~BusPairingClient() override { tearDown(); }

    void startPairing() override {
        {
            // The flags are set before the call goes out, since an event that arrived ahead of the
            // reply would otherwise be dropped by live(). Clearing ended_ lets the same client
            // pair again after an outcome.
            std::lock_guard lock(mutex_);
            if (tornDown_) return;
            running_ = true;
            ended_ = false;
        }
        std::weak_ptr<BusPairingClient> weak = weak_from_this();
        connection_->call(
            kStartPairingMember, {}, {WireType::Bool},
            [weak](Arguments reply) {
                auto self = weak.lock();
                // A true reply tells the listener nothing; the started event does that, with the
                // code to show.
                if (self && !std::get<bool>(reply.at(0)))
                    self->fail(pairingError(0, "The migration framework refused to pair"));
            },
            [weak](const Error&) {
                // After a timeout the lost handler has already ended the pairing with its own
                // error, so this fail() does nothing and the listener hears one failure.
                if (auto self = weak.lock()) self->fail(pairingError(0, "The migration framework did not start pairing"));
            });
    }

    void stopPairing() override {
        {
            std::lock_guard lock(mutex_);
            // running_ stays true after an outcome, so a finished pairing is still stopped at the
            // service, while a second stop sends nothing.
            if (!running_) return;
            running_ = false;
        }
        // Both outcomes are ignored: with running_ cleared, the listener is told nothing more
        // about this pairing.
        if (connection_) connection_->call(kStopPairingMember, {}, {WireType::Bool}, [](Arguments) {}, [](const Error&) {});
    }

    void tearDown() override {
        // Must come before the lock, because stopPairing() takes the same non-recursive mutex. The
        // destructor may repeat an explicit teardown: the second time running_ is false and no
        // call is sent.
        stopPairing();
        std::lock_guard lock(mutex_);
        tornDown_ = true;
    }

private:
    // Whether an event of the running pairing may still be told.
    bool live() {
        std::lock_guard lock(mutex_);
        return running_ && !ended_ && !tornDown_;
    }
    // Ends the running pairing; true for the one caller that ended it.
    bool end() {
        // Test and set happen under one lock, so if a completion and a loss arrive together, one
        // gets true and the other is dropped.
        std::lock_guard lock(mutex_);
        if (!running_ || ended_ || tornDown_) return false;
        ended_ = true;
        return true;
    }

    void event(const Value& event) {
        const std::string name = text(event, "Event");
        auto listener = listener_.lock();
        if (!listener) return;
        if (name == kEventPairingStarted) {
            // live() has released the mutex by the time the listener is called, so the listener
            // may call stopPairing() from inside the callback.
            if (live()) listener->pairingStartedWithCode(text(event, "Code"));
        } else if (name == kEventPairingInProgress) {
            if (live()) listener->pairingInProgressWithSystem();
        } else if (name == kEventPairingCompleted) {
            if (end()) listener->pairingCompletedWithSystem(text(event, "System"));
        } else if (name == kEventPairingFailed) {
            const Value* code = event.find("ErrorCode");
            // A missing code, or one that is not a whole number, becomes 0, the code also used for
            // a refused start or a lost framework.
            fail(pairingError(code ? wholeNumber(*code).value_or(0) : 0, text(event, "Description")));
        }
    }

    void fail(const Error& error) {
        // The pairing is marked ended even if the listener has gone, so later events stay silent
        // as well.
        if (!end()) return;
        if (auto listener = listener_.lock()) listener->pairingFailedWithError(error);
    }

    std::weak_ptr<MigrationPairingListener> listener_;
    std::shared_ptr<MigrationConnection> connection_;
    std::mutex mutex_;
    bool running_ = false;  // started and not stopped
    bool ended_ = false;    // the running pairing completed or failed
    bool tornDown_ = false;
};

}  // namespace

std::shared_ptr<MigrationPairingClient> MigrationPairingClient::make(std::weak_ptr<MigrationPairingListener> listener,
                                                                     std::string busAddress) {
    auto client = std::make_shared<BusPairingClient>(std::move(listener));
    // Done once the shared_ptr exists, because connect() hands out weak references to the client.
    client->connect(std::move(busAddress));
    return client;
}

}  // namespace platform::migration
