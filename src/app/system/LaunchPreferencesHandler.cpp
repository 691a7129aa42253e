/*
 * Writes the login-window launch flag through the per-user agent and keeps the relaunch counter in
 * the preferences. The flag operations wrap their work in a closure and pass it to enqueue(),
 * which runs it on the serial queue, where semaphores turn the agent's replies into blocking
 * waits. The counter operations bypass that queue and go straight to the preferences, so they are
 * not ordered against flag writes still waiting there. Errors end in the log; neither callers nor
 * completions receive them.
 */
#include "app/system/LaunchPreferencesHandler.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "platform/dispatch/Sync.h"
#include "platform/prefs/Preferences.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

namespace {

const char* truthText(bool value) {
    return value ? "true" : "false";
}

void logWriteFailure(bool value, const std::optional<platform::Error>& error) {
    HXLogFault(fmt::format("Error setting launch pref to: {} -- {}", truthText(value), HXSafeErrorString(error)));
}

void logWriteSuccess(bool value) {
    HXLog(fmt::format("Successfully set MiniDrummetLauch pref to {}", truthText(value)));
}

// Calls one agent operation and waits for its error reply. The agent replies
// exactly once, also when its connection fails, so the wait ends.
template <typename Call>
std::optional<platform::Error> awaitErrorReply(Call&& call) {
    // The reply writes to locals of this frame by reference, which holds only because the function
    // does not return before the signal. The answer is stored before signalling, so it is complete
    // once the wait ends.
    platform::DispatchSemaphore replied;
    std::optional<platform::Error> answer;
    call([&](std::optional<platform::Error> error) {
        answer = std::move(error);
        replied.signal();
    });
    replied.wait();
    return answer;
}

}  // namespace

LaunchPreferencesHandler::LaunchPreferencesHandler()
    : queue_(platform::DispatchQueue::makeSerial("corvane.arvenel.launchpreferences", platform::QoS::Utility)) {}

void LaunchPreferencesHandler::setMiniDrummetLaunchWithUserAgent(const std::shared_ptr<HXUAProtocol>& userAgent,
                                                                 HXMiniDrummetLaunchReason launchReason,
                                                                 HXPerUserState& perUserState,
                                                                 std::function<void()> completion) {
    // The record is the caller's and may be gone before the queue gets to
    // it: it takes the new reason now, and the queue gets a copy.
    const std::uint64_t previousReason = perUserState.miniDrummetLaunchReason();
    const auto reason = static_cast<std::uint64_t>(launchReason);
    perUserState.setMiniDrummetLaunchReason(reason);
    // The old reason had to be read before the setter replaced it. With 1 recorded, asking for 2
    // gives true and the counter starts over; asking for 2 again gives false and the count goes
    // on.
    const bool clearCounter = reason != previousReason;
    enqueue(
        userAgent,
        [record = perUserState.dictionaryRepresentation(), clearCounter](HXUAProtocol* agent) {
            storeRecordAndSetLaunch(agent, record, clearCounter);
        },
        std::move(completion));
}

void LaunchPreferencesHandler::clearMiniDrummetLaunchWithUserAgent(const std::shared_ptr<HXUAProtocol>& userAgent,
                                                                   std::function<void()> completion) {
    // The counter goes together with the flag, so a later series of launches starts counting from
    // nothing.
    enqueue(
        userAgent, [](HXUAProtocol* agent) { writeLaunchPreference(agent, false, /*clearCounter=*/true); },
        std::move(completion));
}

void LaunchPreferencesHandler::setMiniDrummetLaunchWithUserAgent(const std::shared_ptr<HXUAProtocol>& userAgent,
                                                                 std::function<void()> completion) {
    enqueue(
        userAgent, [](HXUAProtocol* agent) { writeLaunchPreference(agent, true, /*clearCounter=*/false); },
        std::move(completion));
}

void LaunchPreferencesHandler::enqueue(std::shared_ptr<HXUAProtocol> userAgent,
                                       std::function<void(HXUAProtocol*)> write, std::function<void()> completion) {
    // The closure owns all it needs and does not capture the handler. The agent may be null, which
    // the write functions handle, and an empty completion is skipped.
    queue_->async([agent = std::move(userAgent), write = std::move(write), completion = std::move(completion)] {
        write(agent.get());
        if (completion) completion();
    });
}

void LaunchPreferencesHandler::storeRecordAndSetLaunch(HXUAProtocol* userAgent, const platform::Value& record,
                                                       bool clearCounter) {
    // Without an agent the record is not stored, and the call below logs the failure.
    if (userAgent) {
        // The answer is not examined: the flag is written either way.
        platform::DispatchSemaphore stored;
        // Waiting here puts the record's reply before the flag write, and keeps the semaphore
        // alive for the callback that refers to it.
        userAgent->writeHXPerUserState(record, [&](bool) { stored.signal(); });
        stored.wait();
    }
    writeLaunchPreference(userAgent, true, clearCounter);
}

void LaunchPreferencesHandler::writeLaunchPreference(HXUAProtocol* userAgent, bool value, bool clearCounter) {
    if (!userAgent) {
        // No agent to write through: nothing was written.
        logWriteFailure(value, std::nullopt);
        return;
    }
    // The flag goes first: if this write fails, the counter is left as it was.
    auto error = awaitErrorReply([&](HXUAProtocol::ErrorReply reply) {
        userAgent->writeUserBooleanDefaultForValue(value, kMiniDrummetLaunchPrefKey, kLoginWindowApplicationID,
                                                   std::move(reply));
    });
    if (error) {
        logWriteFailure(value, error);
        return;
    }
    if (clearCounter) {
        error = awaitErrorReply([&](HXUAProtocol::ErrorReply reply) {
            userAgent->clearUserDefault(kMiniDrummetRelaunchCounterKey, kLoginWindowApplicationID, std::move(reply));
        });
        // At this point the flag has already been written, so the failure logged here concerns the
        // counter's removal alone.
        if (error) {
            logWriteFailure(value, error);
            return;
        }
    }
    logWriteSuccess(value);
}

// Makes a new object per call, over the same domain the agent is told to write to, so the agent's
// removal and the in-process operations concern the same key.
platform::Preferences LaunchPreferencesHandler::counterPreferences() {
    return platform::Preferences(kLoginWindowApplicationID, platform::PrefUser::Current, platform::PrefHost::Any);
}

std::int64_t LaunchPreferencesHandler::getMiniDrummetRelaunchCount() const {
    // An absent value is told apart from a stored 0 only in the log; both are answered as 0.
    const auto count = counterPreferences().integerValue(kMiniDrummetRelaunchCounterKey);
    if (!count) {
        HXLog("MiniDrummetRelaunchCounter does not exist, returning 0");
        return 0;
    }
    HXLog(fmt::format("Read MiniDrummetLaunchCount: {}", *count));
    return *count;
}

void LaunchPreferencesHandler::incrementMiniDrummetRelaunchCounter() {
    // A missing counter reads as 0, so the first increment stores 1 and the next one 2. No upper
    // limit is applied here; comparing with the maximum is left to callers.
    const std::int64_t count = getMiniDrummetRelaunchCount();
    auto preferences = counterPreferences();
    preferences.set(kMiniDrummetRelaunchCounterKey, platform::Value(count + 1));
    storeCounter(preferences);
    HXLog(fmt::format("Incremented MiniDrummetLaunchCount from {} to {}", count, count + 1));
}

void LaunchPreferencesHandler::resetMiniDrummetRelaunchCounter() {
    auto preferences = counterPreferences();
    // Removes the key instead of storing 0, which leaves the same state as the agent's clearing.
    preferences.remove(kMiniDrummetRelaunchCounterKey);
    storeCounter(preferences);
    HXLog("Reset MiniDrummetLaunchCount to nil");
}

void LaunchPreferencesHandler::storeCounter(platform::Preferences& preferences) {
    platform::Error error;
    // Changes made with set() or remove() are written out by this call, so both callers end with
    // it. A failure is logged and not passed back to them.
    if (!preferences.synchronize(&error)) {
        HXLogFault(fmt::format("Could not store MiniDrummetLaunchCount -- {}", HXSafeErrorString(&error)));
    }
}
