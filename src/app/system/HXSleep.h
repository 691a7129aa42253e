#pragma once
// Puts the machine to sleep on request (the Sleep item of the system menu)
// and, from the first time the shared instance is used, watches system sleep
// and wake on a thread of its own, reporting both as in-process
// notifications whose sender is the instance.
//
// The watcher thread registers for system power messages and then runs the
// registration's port as its own event loop until the process ends. It never
// delays or refuses sleep: it allows an idle-sleep question or a sleep
// announcement at once and only then posts the will-sleep notification.
// Notifications are posted synchronously on the watcher thread; observers
// that touch the interface move to the main thread themselves.
//
// sharedSleep() may be called from any thread. A failed registration means
// no notification is ever posted; failures are only logged.

#include "platform/power/PowerMessage.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {
class NotificationCenter;
namespace power {
class PowerManagement;
class SystemPowerConnection;
}  // namespace power
}  // namespace platform

inline constexpr const char* HXSleep_SystemWillSleep_Notification = "HXSleep_SystemWillSleep_Notification";
inline constexpr const char* HXSleep_SystemWakingUp_Notification = "HXSleep_SystemWakingUp_Notification";

class HXSleep {
public:
    // The process's instance, over the machine's power-management service
    // and the default notification centre. The call that creates it starts
    // the watcher. Never destroyed.
    static HXSleep& sharedSleep();

    // An instance over other services (tests); both must outlive it.
    // Destroying it ends and joins its watcher.
    HXSleep(platform::power::PowerManagement& power, platform::NotificationCenter& center);
    ~HXSleep();
    HXSleep(const HXSleep&) = delete;
    HXSleep& operator=(const HXSleep&) = delete;

    void sleepNow();
    // Starts the watcher thread unless it was started before.
    void watchForSleep();
    void postSystemWillSleepNotification();
    void postSystemHasPoweredOnNotification();
    // Turns off idle system sleep for the machine.
    void startPreventingSleep();

private:
    // The body of the watcher thread.
    void _watchForSleep();
    void handlePowerMessage(platform::power::SystemPowerConnection& connection,
                            const platform::power::PowerMessage& message);

    platform::power::PowerManagement& power_;
    platform::NotificationCenter& center_;
    std::atomic<bool> watcherStarted_{false};
    std::thread watcher_;
    std::mutex mutex_;
    // The root power connection, set by the watcher once registered.
    std::shared_ptr<platform::power::SystemPowerConnection> rootPowerConnection_;
    bool ending_ = false;
};
