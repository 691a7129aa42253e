#pragma once
// The nearby phone of a sandbox: the stand-in daemon plays the phone's side
// of a nearby-device pairing from var/lib/arvenel/services/nearby-phone.plist
// (present: a phone is near). A dictionary:
//   "CodeType"          "visual" (default) or "text"
//   "CodeDelay"         seconds before the code is shown (default 1)
//   "ConfirmDelay"      seconds after the code before the phone confirms (default 2)
//   "ConfirmsByItself"  boolean (default true); false: the phone confirms only
//                       once "EnteredCode" in the file is the code shown (a
//                       test or a person writes it there, scripts/sandbox
//                       enter-nearby-code)
//   "Settings"          the settings record the phone hands over
//   "CloudAccount"      {"AccountName", "IdentityToken"}: the account it signs in
//
// Activation shows a fresh 6-digit code from a secure random source, tells
// the app the code type, waits for the confirmation (bounded: kConfirmBound)
// and hands the message session over. The session is kept in the daemon's
// memory only, so the per-user run after the switch of users re-attaches to
// it; nothing is written. Invalidation ends a pairing in progress.
//
// Any thread; the phone's timers run on its own queue unless one is given
// (tests pass the main queue and drive the manual clock).

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/Argument.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace platform::services::sysadmin {

class NearbyPhone {
public:
    // Calls the app's callback `member` with `arguments`.
    using CallApp = std::function<void(const char* member, platform::ipc::Arguments arguments)>;
    static constexpr std::chrono::minutes kConfirmBound{10};
    static constexpr std::chrono::milliseconds kPollInterval{200};

    explicit NearbyPhone(CallApp callApp, platform::QueuePtr queue = nullptr);

    static std::filesystem::path path();
    // A fresh 6-digit code, from the kernel's random source.
    static std::string makeCode();

    // Starts a pairing; false when no phone is near.
    bool activate();
    // Ends a pairing in progress (the kept session stays).
    bool invalidate();
    // The kept message session of the last pairing; null without one.
    Value messageSession() const;
    // The session for the account sign-in: the kept session's account; null
    // without a pairing or an account.
    Value signInSession() const;

private:
    void showCode(std::uint64_t pairing);
    void awaitConfirmation(std::uint64_t pairing, platform::TimePoint deadline);
    void confirm(std::uint64_t pairing);
    bool current(std::uint64_t pairing) const;

    CallApp callApp_;
    platform::QueuePtr queue_;
    mutable std::mutex mutex_;
    std::uint64_t pairing_ = 0;
    std::string code_;
    Value phone_;
    Value session_;
};

}  // namespace platform::services::sysadmin
