#pragma once
// Owner of the login-window flag "MiniDrummetLaunch" (start the per-user run
// at the user's next login) and the relaunch counter "MiniDrummetLaunchCount"
// that limits how often that happens, both in the login-window domain
// "corvane.loginwindow" of the target user.
//
// The flag is written by the per-user agent on the program's behalf. The
// three flag operations return at once; their writes run one after another on
// a serial queue of the handler, in the order they were asked, each waiting
// for the agent's answers (the agent replies exactly once, also when its
// connection fails). The completion runs on that queue once the writes are
// over, whether they succeeded or not; failures are logged as faults and not
// retried.
//
// The counter is read, incremented and removed in-process, synchronously on
// the caller's thread, for the current user and any host; the agent also
// removes it when the flag is cleared.

#include "flow/neighbours/LaunchPreferencesHandlerProtocol.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class Preferences;
}

class LaunchPreferencesHandler : public LaunchPreferencesHandlerProtocol {
public:
    // The number of launches of the per-user run after which the flag is
    // cleared once the regulatory panes are done.
    static std::int64_t miniDrummetRelaunchMaxCount() { return 3; }

    static constexpr const char* kLoginWindowApplicationID = "corvane.loginwindow";
    static constexpr const char* kMiniDrummetLaunchPrefKey = "MiniDrummetLaunch";
    static constexpr const char* kMiniDrummetRelaunchCounterKey = "MiniDrummetLaunchCount";

    LaunchPreferencesHandler();

    std::string loginWindowApplicationID() const { return kLoginWindowApplicationID; }
    std::string miniDrummetLaunchPrefKey() const { return kMiniDrummetLaunchPrefKey; }
    std::string miniDrummetRelaunchCounterKey() const { return kMiniDrummetRelaunchCounterKey; }

    // Records `launchReason` in the user's record at once and stores a copy
    // of the record through the agent, then sets the flag; the counter is
    // removed when the reason differs from the one recorded before. The
    // handler keeps no reference to `perUserState`.
    void setMiniDrummetLaunchWithUserAgent(const std::shared_ptr<HXUAProtocol>& userAgent,
                                           HXMiniDrummetLaunchReason launchReason, HXPerUserState& perUserState,
                                           std::function<void()> completion) override;
    // Clears the flag and removes the counter.
    void clearMiniDrummetLaunchWithUserAgent(const std::shared_ptr<HXUAProtocol>& userAgent,
                                             std::function<void()> completion) override;
    // Sets the flag and leaves the counter.
    void setMiniDrummetLaunchWithUserAgent(const std::shared_ptr<HXUAProtocol>& userAgent,
                                           std::function<void()> completion) override;

    // The counter; 0 when it is not stored.
    std::int64_t getMiniDrummetRelaunchCount() const override;
    void incrementMiniDrummetRelaunchCounter() override;
    void resetMiniDrummetRelaunchCounter() override;

private:
    // The queued work uses no member, so a task still queued when the
    // handler goes away does no harm.
    //
    // Writes the flag through the agent and, when asked, removes the counter;
    // blocks until the agent has answered. Runs on queue_.
    static void writeLaunchPreference(HXUAProtocol* userAgent, bool value, bool clearCounter);
    // Stores the record (a copy taken when the write was asked) through the
    // agent, then sets the flag. Runs on queue_.
    static void storeRecordAndSetLaunch(HXUAProtocol* userAgent, const platform::Value& record, bool clearCounter);
    // Queues a write and then its completion, keeping the agent alive until then.
    void enqueue(std::shared_ptr<HXUAProtocol> userAgent, std::function<void(HXUAProtocol*)> write,
                 std::function<void()> completion);
    static platform::Preferences counterPreferences();
    static void storeCounter(platform::Preferences& preferences);

    // Serialises the flag writes: they reach the agent in the order asked.
    platform::QueuePtr queue_;
};
