/*
 * Plays the phone's side of a pairing as a chain of timers on one queue: activate schedules
 * showCode, which leads to confirm either directly or through repeated awaitConfirmation polls.
 * Each activation takes a new number from pairing_, and every step carries the number it was
 * started with and stops once that is no longer the current one. mutex_ guards the number, the
 * code, the copied phone record and the kept session. It is released before the app is called, so
 * a callback may enter this class again.
 */
#include "platform/services/sysadmin/NearbyPhone.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"
#include "platform/log/Log.h"
#include "platform/proximity/ProximityMessageSession.h"

#include <fmt/format.h>

#include <openssl/crypto.h>

#include <sys/random.h>

#include <cstdint>

namespace platform::services::sysadmin {

namespace {

const platform::log::Logger& logger() {
    static const platform::log::Logger instance("corvane.hxsystemadministration", "NearbyPhone");
    return instance;
}

// Reads a delay given in seconds, whole or fractional: 1.5 becomes 1500 ms. A missing entry, one
// that is no number, or one outside 0 to 600 gives the fallback, so 601 for "CodeDelay" means 1
// second.
std::chrono::milliseconds seconds(const Value& phone, std::string_view key, double fallback) {
    const Value* value = phone.find(key);
    double amount = fallback;
    if (value && value->isNumber()) amount = value->realValue().value_or(fallback);
    if (amount < 0 || amount > 600) amount = fallback;
    return std::chrono::milliseconds(static_cast<std::int64_t>(amount * 1000));
}

}  // namespace

NearbyPhone::NearbyPhone(CallApp callApp, platform::QueuePtr queue)
    : callApp_(std::move(callApp)),
      queue_(queue ? std::move(queue)
                   : platform::DispatchQueue::makeSerial("corvane.hxsystemadministration.nearbyPhone")) {}

std::filesystem::path NearbyPhone::path() { return fs::underRoot("/var/lib/arvenel/services/nearby-phone.plist"); }

std::string NearbyPhone::makeCode() {
    // Uniform over 000000-999999: draws above the largest multiple are redrawn.
    constexpr std::uint32_t kRange = 1'000'000;
    // UINT32_MAX % kRange is 967295, so the limit is 4294000000, a whole multiple of the range.
    // Without it the codes up to 967294 would come up slightly more often.
    constexpr std::uint32_t kLimit = UINT32_MAX - UINT32_MAX % kRange;
    std::uint32_t draw = kLimit;
    while (draw >= kLimit) {
        // A failed or short read is set back to the limit, which makes the loop draw again instead
        // of using a partly filled number.
        if (getrandom(&draw, sizeof draw, 0) != static_cast<ssize_t>(sizeof draw)) draw = kLimit;
    }
    // Leading zeros are kept: a draw of 1000042 gives "000042".
    return fmt::format("{:06}", draw % kRange);
}

bool NearbyPhone::current(std::uint64_t pairing) const {
    std::lock_guard lock(mutex_);
    return pairing == pairing_;
}

// Without a readable dictionary nothing changes, and a pairing already in progress goes on.
// Otherwise the new number makes the timers of the earlier pairing stale.
bool NearbyPhone::activate() {
    auto phone = fs::readPropertyListFile(path());
    if (!phone || !phone->isDictionary()) return false;
    std::uint64_t pairing = 0;
    {
        std::lock_guard lock(mutex_);
        pairing = ++pairing_;
        // The record is copied for the whole pairing; later edits of the file matter only for
        // "EnteredCode", which awaitConfirmation reads afresh.
        phone_ = *phone;
        code_ = makeCode();
    }
    logger().write(platform::log::Level::Info, "A nearby phone answers the advertising");
    queue_->asyncAfter(seconds(*phone, "CodeDelay", 1), [this, pairing] { showCode(pairing); });
    return true;
}

// Queued timers are not cancelled: they still fire, find another number and return.
bool NearbyPhone::invalidate() {
    std::lock_guard lock(mutex_);
    ++pairing_;
    code_.clear();
    return true;
}

void NearbyPhone::showCode(std::uint64_t pairing) {
    std::string code;
    Value phone;
    {
        std::lock_guard lock(mutex_);
        if (pairing != pairing_) return;
        code = code_;
        phone = phone_;
    }
    const Value* type = phone.find("CodeType");
    const bool text = type && type->stringValue() && *type->stringValue() == "text";
    // The code goes only to the app, which shows it; it is never logged.
    callApp_("proximityDisplayCode_", {Value(code)});
    if (text) callApp_("proximityPINCodeTypeChanged_", {std::int32_t{2}});
    const auto wait = seconds(phone, "ConfirmDelay", 2);
    const Value* byItself = phone.find("ConfirmsByItself");
    if (!byItself || byItself->truthValue()) {
        queue_->asyncAfter(wait, [this, pairing] { confirm(pairing); });
        return;
    }
    // Fixed once, when the code is shown, and handed from poll to poll, so polling does not extend
    // the bound.
    const auto deadline = platform::Clock::current().now() + kConfirmBound;
    queue_->asyncAfter(wait, [this, pairing, deadline] { awaitConfirmation(pairing, deadline); });
}

void NearbyPhone::awaitConfirmation(std::uint64_t pairing, platform::TimePoint deadline) {
    if (!current(pairing)) return;
    auto phone = fs::readPropertyListFile(path());
    const Value* entered = phone ? phone->find("EnteredCode") : nullptr;
    bool matches = false;
    if (entered && entered->stringValue()) {
        std::lock_guard lock(mutex_);
        // Compared in constant time: the file is the only way to confirm.
        const std::string& typed = *entered->stringValue();
        // An empty code never matches, and the sizes are compared first because CRYPTO_memcmp
        // reads the same length from both sides.
        matches = !code_.empty() && typed.size() == code_.size() &&
                  CRYPTO_memcmp(typed.data(), code_.data(), code_.size()) == 0;
    }
    // The lock above must be gone by now, since confirm takes the same non-recursive mutex. The
    // match is tested before the deadline, so a code found by the last poll still counts.
    if (matches) return confirm(pairing);
    if (platform::Clock::current().now() >= deadline) {
        logger().write(platform::log::Level::Info, "The nearby phone was not confirmed in time");
        return;
    }
    queue_->asyncAfter(kPollInterval, [this, pairing, deadline] { awaitConfirmation(pairing, deadline); });
}

void NearbyPhone::confirm(std::uint64_t pairing) {
    Value session;
    {
        std::lock_guard lock(mutex_);
        // Checked again under the lock, because the pairing may have been ended or replaced since
        // the caller looked.
        if (pairing != pairing_) return;
        const Value* settings = phone_.find("Settings");
        const Value* account = phone_.find("CloudAccount");
        // Built anew each time, for example with the identifier "nearby-phone-3" for the third
        // pairing, so nothing of an earlier phone's settings or account is carried over.
        session = Value::dictionary({{"Identifier", fmt::format("nearby-phone-{}", pairing)}});
        if (settings && settings->isDictionary()) session["Information"] = *settings;
        if (account && account->isDictionary()) session["Account"] = *account;
        session_ = session;
        code_.clear();
    }
    logger().write(platform::log::Level::Info, "The nearby phone confirmed the pairing");
    // The phone's Wi-Fi passwords and account token cross the bus as secrets.
    callApp_("proximitySessionReady_", {platform::proximity::sealMessageSession(session)});
}

Value NearbyPhone::messageSession() const {
    std::lock_guard lock(mutex_);
    return session_;
}

Value NearbyPhone::signInSession() const {
    std::lock_guard lock(mutex_);
    const Value* account = session_.find("Account");
    if (!account) return Value();
    // confirm stores "Account" only in a session that already has "Identifier", so the second
    // lookup finds its entry whenever the first one did.
    return Value::dictionary({{"Identifier", *session_.find("Identifier")}, {"Account", *account}});
}

}  // namespace platform::services::sysadmin
