#pragma once
// The migration framework's progress client: attaches to the framework,
// keeps what it reports about the current request (engine state, request
// type and state, the source system, the access point flags, the links in
// use) and tells its listener the transfer's events, translated from the
// framework's own.
//
//   auto client = MigrationProgressClient::make(listener);
//   client->start();             // attaches; events follow
//   client->requestState();      // any thread
//   client->tearDown();          // no event after this
//
// Request states as the panes know them: 0 none, 1 running, 2 a restart is
// required, 4 finished, 5 cancelled, 6 failed. A running transfer that sends
// nothing for kSilenceBound while the framework lives is told as
// reconnecting, until its next event; the framework's loss is told once.
// The silence is counted from the transfer's last event (from the attach for
// a request found running): an answer of the state does not restart it.
// While the client follows a request, its events decide the request state: a
// state answer that crossed them (read before or after an event it arrives
// on the other side of) moves nothing, so the completion tells the state the
// request had, and an ended request does not read as running again.
// Every call is bounded by the framework's operation table and answers its
// failure default when the framework is gone or silent.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/migration/MigrationConnection.h"
#include "platform/migration/MigrationProgressListener.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
class DelayedCall;
}

namespace platform::migration {

class MigrationProgressClient : public std::enable_shared_from_this<MigrationProgressClient> {
    struct Token {};

public:
    static constexpr std::chrono::minutes kSilenceBound{2};

    static std::shared_ptr<MigrationProgressClient> make(std::weak_ptr<MigrationProgressListener> listener,
                                                         std::string busAddress = {});
    MigrationProgressClient(Token, std::weak_ptr<MigrationProgressListener> listener);
    ~MigrationProgressClient();

    // Attaches and reads the current state; `done` (any thread) once it is known.
    void start(std::function<void()> done = {});
    // No listener call after this.
    void tearDown();

    // What the framework last reported.
    std::uint64_t engineState() const;
    std::uint64_t requestType() const;
    std::uint64_t requestState() const;
    std::optional<Value> sourceSystem() const;
    bool isHostingWirelessAccessPoint() const;
    bool isJoinedToWirelessAccessPoint() const;
    // 0 none, 1 a Wi-Fi network.
    std::uint64_t effectiveConnectionMethod() const;
    std::string fasterInterfaceRecommendation() const;
    void allEstablishedConnections(std::function<void(Value connections)> done);

    // Request control.
    void cancel(std::function<void(bool cancelled)> done);
    void declineAccessPoint();
    void acknowledgeCompletion(std::function<void(bool)> done = {});
    void removeAbandonedBackups(std::function<void(bool)> done = {});
    void incompatibleApplications(std::function<void(Array applications)> done);
    void newPairingEnabled(std::function<void(bool enabled)> done);
    // Whether the request has ended: its request state and errors and warnings.
    void isEngineDone(std::function<void(bool done, std::uint32_t requestState, Value errorsAndWarnings)> done);

    // The panes' request state of the framework's kept state.
    static std::uint32_t requestStateOf(const Value& state);
    // The errors-and-warnings list of a completion or of the kept outcome.
    static Value findingsOf(const Value& completion);

private:
    void event(const Value& event);
    void lost();
    void adopt(const Value& state);
    // Reads the kept state again (a request has started).
    void refresh();
    void takeSystem(const std::string& name);
    // Counts the silence of a running request: afresh when `restart` (the
    // transfer said something), otherwise only if no count runs yet.
    void watchSilence(bool restart);
    Value progressUpdate(const Value& event);
    void yesNo(const char* member, std::function<void(bool)> done);
    std::shared_ptr<MigrationProgressListener> listener() const;

    std::weak_ptr<MigrationProgressListener> listener_;
    std::shared_ptr<MigrationConnection> connection_;
    QueuePtr queue_;
    mutable std::mutex mutex_;
    bool tornDown_ = false;
    std::uint64_t engineState_ = 0;
    std::uint64_t requestType_ = 0;
    std::uint64_t requestState_ = 0;
    // The client follows a running request by its events (the framework
    // tells it each one), and the end of the last one it followed was told:
    // an answer of the state that crossed those events does not move it.
    bool following_ = false;
    bool endTold_ = false;
    std::optional<Value> sourceSystem_;
    bool hosting_ = false;
    bool joined_ = false;
    std::uint64_t connectionMethod_ = 0;
    Value connections_;
    std::string recommendation_;
    bool silent_ = false;
    std::shared_ptr<DelayedCall> silence_;
    // The rate of copying, smoothed over the progress events.
    double lastTime_ = 0;
    std::int64_t lastBytes_ = 0;
    double smoothedRate_ = 0;
};

}  // namespace platform::migration
