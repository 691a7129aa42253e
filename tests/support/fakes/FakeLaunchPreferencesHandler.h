/*
 * Turns relaunch preference calls into log lines and keeps only a relaunch count. The flag itself
 * is not stored: setting or clearing it leaves just the recorded line, and the caller's completion
 * is handed to respond along with that line. The count changes through the two counter calls or a
 * test's setRelaunchCount, which records nothing.
 */
#pragma once
// The relaunch flag and counter: records "setMiniDrummetLaunchWithUserAgent
// <reason>", "setMiniDrummetLaunchWithUserAgent", "clearMiniDrummetLaunchWithUserAgent",
// "incrementMiniDrummetRelaunchCounter" and "resetMiniDrummetRelaunchCounter";
// keeps the counter; completions run at once unless held.

#include "flow/neighbours/LaunchPreferencesHandlerProtocol.h"
#include "support/fakes/Fake.h"

#include <atomic>
#include <string>

namespace fakes {

class FakeLaunchPreferencesHandler : public LaunchPreferencesHandlerProtocol, public Fake {
public:
    // The count the handler starts from.
    void setRelaunchCount(std::int64_t count) { count_ = count; }

    void setMiniDrummetLaunchWithUserAgent(const std::shared_ptr<HXUAProtocol>&, HXMiniDrummetLaunchReason launchReason,
                                           HXPerUserState&, std::function<void()> completion) override {
        // The reason is logged as its unsigned number, so a reason whose value is 2 gives
        // "setMiniDrummetLaunchWithUserAgent 2". The overload without a reason logs the bare name,
        // which lets a test tell the two apart.
        respond("setMiniDrummetLaunchWithUserAgent " + std::to_string(static_cast<std::uint64_t>(launchReason)),
                std::move(completion));
    }
    void clearMiniDrummetLaunchWithUserAgent(const std::shared_ptr<HXUAProtocol>&,
                                             std::function<void()> completion) override {
        respond("clearMiniDrummetLaunchWithUserAgent", std::move(completion));
    }
    void setMiniDrummetLaunchWithUserAgent(const std::shared_ptr<HXUAProtocol>&,
                                           std::function<void()> completion) override {
        respond("setMiniDrummetLaunchWithUserAgent", std::move(completion));
    }
    std::int64_t getMiniDrummetRelaunchCount() const override { return count_.load(); }
    void incrementMiniDrummetRelaunchCounter() override {
        ++count_;
        record("incrementMiniDrummetRelaunchCounter");
    }
    void resetMiniDrummetRelaunchCounter() override {
        count_ = 0;
        record("resetMiniDrummetRelaunchCounter");
    }

private:
    // Atomic, so one thread can read the count while another changes it.
    std::atomic<std::int64_t> count_{0};
};

}  // namespace fakes
