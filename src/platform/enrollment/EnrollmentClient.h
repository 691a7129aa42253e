#pragma once
// The device-enrollment client object: started once per launch, told when
// the network comes and goes, and asked for what it holds. Its answers come
// from memory (what it fetched), so a question never waits on the service.
// The device facts are asked at start; until they come (or the client's
// bound passes) deviceFacts() answers the defaults, and
// whenDeviceFactsKnown() tells a caller that needs them for sure.
//
// Order: one start (first boot, or the per-user run with its options); then
// any number of reachability changes and questions from any thread. When a
// fetch ends the client posts kConfigurationReceivedNotification or
// kConfigurationFailedNotification (EnrollmentBusNames.h) on the default
// notification centre, from its own queue.

#include "platform/enrollment/EnrollmentBusNames.h"
#include "platform/enrollment/EnrollmentRecord.h"
#include "platform/enrollment/WelcomeScreen.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::enrollment {

class EnrollmentClient {
public:
    virtual ~EnrollmentClient() = default;

    // First boot: the configuration is fetched once the network is
    // available.
    virtual void startForFirstBoot() = 0;
    // The per-user run: the configuration is fetched at once; `options` is
    // null or a dictionary of the start options.
    virtual void startForPerUserRun(const Value& options) = 0;
    virtual void networkBecameAvailable() = 0;
    virtual void networkBecameUnavailable() = 0;

    // What the client holds now: never null; empty before a fetch ended.
    virtual std::shared_ptr<const EnrollmentConfiguration> configuration() const = 0;
    // Calls `ended` once a fetch has ended (the configuration arrived or
    // failed, its bound included): at once, on this thread, when one has;
    // otherwise on the client's queue. Before any fetch starts it waits for
    // the first one.
    virtual void whenConfigurationFetchEnded(std::function<void()> ended) = 0;
    // The facts held now (asked of the service if that was not done yet):
    // the defaults until they are known. Never waits.
    virtual EnrollmentDeviceFacts deviceFacts() = 0;
    // Whether the facts are known: they came, or the client gave up on them
    // (the defaults then stand for the process).
    virtual bool hasDeviceFacts() const = 0;
    // Calls `known` once the facts are known: at once, on this thread, when
    // they are already; otherwise on the client's queue, within its bound.
    virtual void whenDeviceFactsKnown(std::function<void()> known) = 0;
    // Asks the service; the answer is not kept.
    virtual void askWhetherActivationRecordExists() = 0;

    // The remote-management screens. The phase whose pane is shown now (0
    // none), and for a phase whether its pane runs and whether Back may
    // return to it, answered from what the client holds.
    void setCurrentViewControllerPhase(int phase) { currentPhase_ = phase; }
    int currentViewControllerPhase() const { return currentPhase_; }
    WelcomeScreen welcomeScreen(int phase) const { return WelcomeScreen::forPhase(*configuration(), phase); }
    bool flowItemNeedsToRunForPhase(int phase) const { return welcomeScreen(phase).needsToRun; }
    bool flowItemAllowsNavigatingBackForPhase(int phase) const { return welcomeScreen(phase).allowsBack; }
    // The person went on from the screen of `phase`: the machine is enrolled.
    // `reply` gets whether it is, once, on any thread (false when the service
    // did not answer within the client's bound). A client without an
    // enrollment service cannot enrol: false, at once.
    virtual void completeEnrollment(int, std::function<void(bool enrolled)> reply) { reply(false); }
    // The account panes made the primary account with this UUID by hand. A
    // client without an enrollment service has nobody to tell.
    virtual void recordManualAccountCreation(const std::string& /*uuid*/) {}
    // The bootstrap token for an installation, asked with `options`
    // ("SkipLocalPolicyUpdate", "Reason"): `reply` gets the token, or
    // nothing and the error, once, on any thread. A client without an
    // enrollment service has no token: nothing and an error, at once.
    using BootstrapTokenReply = std::function<void(std::optional<Secret> token, std::optional<Error> error)>;
    virtual void bootstrapToken(const Value& /*options*/, BootstrapTokenReply reply) {
        reply(std::nullopt, Error(kEnrollmentErrorDomain, kEnrollmentErrorServiceUnavailable));
    }

private:
    std::atomic<int> currentPhase_{0};
};

// The skip-key utility: the configuration's skipped panes, read from the
// client's memory at every question, so a configuration that arrives late is
// seen by the next question.
class SkipKeyUtility {
public:
    explicit SkipKeyUtility(std::shared_ptr<EnrollmentClient> client) : client_(std::move(client)) {}

    std::set<std::string, std::less<>> currentSkipKeys() const { return client_->configuration()->skipKeys; }
    bool isPaneSkipped(std::string_view skipKey) const { return client_->configuration()->skipKeys.count(skipKey) != 0; }

private:
    std::shared_ptr<EnrollmentClient> client_;
};

}  // namespace platform::enrollment
