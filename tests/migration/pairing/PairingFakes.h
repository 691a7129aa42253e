#pragma once
// Fakes of the migration framework's pairing and source clients for the
// pairing and serving panes: each records its calls; a test plays the
// framework's events and value changes through them.

#include "platform/migration/MigrationPairingClient.h"
#include "platform/migration/MigrationSourceClient.h"
#include "support/CallRecorder.h"

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pairingtests {

// One pairing client; the page makes a new one each time it appears.
class FakePairingClient final : public platform::migration::MigrationPairingClient {
public:
    FakePairingClient(int number, std::weak_ptr<platform::migration::MigrationPairingListener> listener,
                      std::shared_ptr<testing_support::CallRecorder> calls)
        : number_(number), listener_(std::move(listener)), calls_(std::move(calls)) {}
    void startPairing() override { calls_->add(fmt::format("client {} start", number_)); }
    void stopPairing() override { calls_->add(fmt::format("client {} stop", number_)); }
    void tearDown() override { calls_->add(fmt::format("client {} tearDown", number_)); }
    // The framework's side, as a test plays it (on the test's thread, as the connection's queue would).
    std::shared_ptr<platform::migration::MigrationPairingListener> listener() const { return listener_.lock(); }

private:
    int number_;
    std::weak_ptr<platform::migration::MigrationPairingListener> listener_;
    // Shared: a page the hub still holds may tear its client down after the test's own members are gone.
    std::shared_ptr<testing_support::CallRecorder> calls_;
};

// The clients a page made, in order.
struct PairingClients {
    std::shared_ptr<testing_support::CallRecorder> recorder = std::make_shared<testing_support::CallRecorder>();
    testing_support::CallRecorder& calls = *recorder;
    std::vector<std::shared_ptr<FakePairingClient>> made;

    std::shared_ptr<platform::migration::MigrationPairingClient> make(
        std::weak_ptr<platform::migration::MigrationPairingListener> listener) {
        auto client = std::make_shared<FakePairingClient>(static_cast<int>(made.size()) + 1, std::move(listener), recorder);
        made.push_back(client);
        return client;
    }
    void reset() {
        calls.clear();
        made.clear();
    }
    std::shared_ptr<platform::migration::MigrationPairingListener> last() const {
        return made.empty() ? nullptr : made.back()->listener();
    }
};

// The source client: its values as a test sets them; change() tells the observer.
class FakeSourceClient final : public platform::migration::MigrationSourceClient {
public:
    // What startServingOtherKivos leaves: serving, or not with this reason.
    bool startServes = true;
    bool validRecord = true;
    std::uint64_t reason = 0;
    bool sharedSecret = false;
    testing_support::CallRecorder calls;

    void startServingOtherKivos(std::function<void()> done) override {
        calls.add("startServing");
        {
            std::lock_guard lock(mutex_);
            serving_ = startServes;
        }
        done();
    }
    void stopServing() override { calls.add("stopServing"); }
    void acceptTrustedPasscode() override { calls.add("accept"); }
    void rejectTrustedPasscode() override { calls.add("reject"); }
    void canGenerateValidServiceRecord(std::function<void(bool)> done) override {
        calls.add("serviceRecord");
        done(validRecord);
    }
    bool serving() const override { return get(serving_); }
    bool paired() const override { return get(paired_); }
    std::optional<std::uint32_t> passcode() const override {
        std::lock_guard lock(mutex_);
        return passcode_;
    }
    bool usesSharedSecret() const override { return sharedSecret; }
    std::uint64_t unableToStartReason() const override { return reason; }
    bool daemonCrashed() const override { return get(crashed_); }
    void setObserver(Observer observer) override {
        std::lock_guard lock(mutex_);
        observer_ = std::move(observer);
    }

    // The framework changes a value.
    void setPasscode(std::optional<std::uint32_t> passcode) {
        {
            std::lock_guard lock(mutex_);
            passcode_ = passcode;
        }
        change("passcode");
    }
    void setPaired(bool paired) {
        set(paired_, paired);
        change("paired");
    }
    void setServing(bool serving) {
        set(serving_, serving);
        change("serving");
    }
    void crash() {
        set(crashed_, true);
        change("daemonCrashed");
    }
    bool observed() const {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(observer_);
    }

private:
    bool get(const bool& field) const {
        std::lock_guard lock(mutex_);
        return field;
    }
    void set(bool& field, bool value) {
        std::lock_guard lock(mutex_);
        field = value;
    }
    void change(const std::string& key) {
        Observer observer;
        {
            std::lock_guard lock(mutex_);
            observer = observer_;
        }
        if (observer) observer(key);
    }

    mutable std::mutex mutex_;
    Observer observer_;
    bool serving_ = false;
    bool paired_ = false;
    bool crashed_ = false;
    std::optional<std::uint32_t> passcode_;
};

}  // namespace pairingtests
