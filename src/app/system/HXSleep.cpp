/*
 * Forwards sleep requests to the power-management service and turns its power messages into
 * notifications. Watching runs from watchForSleep() through registration on a new thread to
 * handlePowerMessage(), which answers the system where an answer is due and then posts. The
 * connection and the ending flag are shared between the watcher and the destructor under one
 * mutex. sleepNow() and startPreventingSleep() work on the caller's thread and touch none of that
 * state.
 */
#include "app/system/HXSleep.h"

#include "app/panes/HXLogManager.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/power/PowerManagement.h"
#include "platform/power/SystemPowerConnection.h"

using platform::power::kPowerSuccess;
using platform::power::PowerMessage;
using platform::power::PowerMessageType;

HXSleep& HXSleep::sharedSleep() {
    // Never destroyed: its watcher thread runs until the process ends.
    static HXSleep* const shared = [] {
        // Runs inside the initialiser of a function-local static, so threads making the first call
        // together wait for one instance and one watcher.
        auto* sleep = new HXSleep(platform::power::PowerManagement::shared(),
                                  platform::NotificationCenter::defaultCenter());
        sleep->watchForSleep();
        return sleep;
    }();
    return *shared;
}

HXSleep::HXSleep(platform::power::PowerManagement& power, platform::NotificationCenter& center)
    : power_(power), center_(center) {}

HXSleep::~HXSleep() {
    // The connection is copied out so that the mutex is free again before the join: the watcher
    // takes the same mutex after registering, and holding it here could block both threads for
    // good.
    std::shared_ptr<platform::power::SystemPowerConnection> connection;
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        connection = rootPowerConnection_;
    }
    if (connection) connection->port().close();
    if (watcher_.joinable()) watcher_.join();
}

void HXSleep::sleepNow() {
    constexpr const char* kName = "-[HXSleep sleepNow]";
    // The first step that fails is logged and ends the attempt; the caller gets no result.
    if (auto result = power_.openServicePort(); result != kPowerSuccess) {
        HXLOGF_AT(kName, "Opening the power-management service port failed: {}", result);
        return;
    }
    if (!power_.hasRootDomain()) {
        HXLOG_AT(kName, "Finding the power-management connection failed.");
        return;
    }
    if (auto result = power_.requestSystemSleep(); result != kPowerSuccess) {
        HXLOGF_AT(kName, "Requesting system sleep failed: {}", result);
    }
}

void HXSleep::watchForSleep() {
    // The exchange lets a single caller through even when several arrive together. Assigning a
    // second thread to a joinable watcher_ would end the process.
    if (watcherStarted_.exchange(true)) return;
    watcher_ = std::thread([this] { _watchForSleep(); });
}

void HXSleep::_watchForSleep() {
    auto connection = power_.registerForSystemPower();
    if (!connection) {
        HXLOG_AT("-[HXSleep _watchForSleep:]", "Registration for system power messages failed.");
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // When the destructor came first it found no connection to close, so the watcher must
        // leave here instead of entering a loop that nobody would end.
        if (ending_) return;
        rootPowerConnection_ = connection;
    }
    connection->port().run([this, &connection](const PowerMessage& message) {
        handlePowerMessage(*connection, message);
    });
}

void HXSleep::handlePowerMessage(platform::power::SystemPowerConnection& connection, const PowerMessage& message) {
    switch (message.type) {
        case PowerMessageType::CanSystemSleep:
            connection.allowPowerChange(message.id);
            break;
        case PowerMessageType::SystemWillSleep:
            // Allowed before posting, because observers run inside the post and a slow one would
            // otherwise hold up the sleep.
            connection.allowPowerChange(message.id);
            postSystemWillSleepNotification();
            break;
        case PowerMessageType::SystemHasPoweredOn:
            postSystemHasPoweredOnNotification();
            break;
        case PowerMessageType::SystemWillPowerOn:
            break;
    }
}

void HXSleep::postSystemWillSleepNotification() {
    center_.post(HXSleep_SystemWillSleep_Notification, this);
}

void HXSleep::postSystemHasPoweredOnNotification() {
    center_.post(HXSleep_SystemWakingUp_Notification, this);
}

void HXSleep::startPreventingSleep() {
    // No method of this class passes false, so destroying the instance does not undo the setting.
    if (auto result = power_.setIdleSleepDisabled(true); result != kPowerSuccess) {
        HXLOGF_AT("-[HXSleep startPreventingSleep]", "Turning off idle system sleep failed: {}", result);
    }
}
