/*
 * Keeps a rate, a type and an active flag behind one mutex and writes a log line for each change
 * once the lock is released. Activation first looks for a scripted failure in a property list,
 * then sets the flag, logs the result and hands the completion to a global queue. Setting the rate
 * or the type does not touch the flag.
 */
#include "platform/bluetooth/NearbyActionAdvertiser.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/fs/CachedPropertyListFile.h"
#include "platform/fs/Root.h"
#include "platform/log/Log.h"

#include <fmt/format.h>

namespace platform::bluetooth {
namespace {

void record(std::string_view text) {
    log::Logger("platform.bluetooth", "nearby-action").write(log::Level::Default, text);
}

// The scripted activation failure, when the services file names one.
std::optional<std::string> scriptedActivationError() {
    // One static reader serves every call. `error` points into `script`, so the text is copied out
    // before `script` goes away; a missing key or an entry that is no string counts as no failure.
    static fs::CachedPropertyListFile file({.noFollow = false, .rootType = Value::Type::Dictionary});
    auto script = file.read(NearbyActionAdvertiser::scriptPath()).value;
    const Value* error = script ? script->find("ActivationError") : nullptr;
    if (!error || !error->stringValue()) return std::nullopt;
    return *error->stringValue();
}

}  // namespace

std::filesystem::path NearbyActionAdvertiser::scriptPath() {
    return fs::underRoot("/var/lib/arvenel/services/nearby-action.plist");
}

void NearbyActionAdvertiser::setAdvertiseRate(std::int64_t rate) {
    {
        std::lock_guard lock(mutex_);
        rate_ = rate;
    }
    record(fmt::format("Advertise rate {}", rate));
}

void NearbyActionAdvertiser::setNearbyActionType(std::int64_t type) {
    {
        std::lock_guard lock(mutex_);
        type_ = type;
    }
    record(fmt::format("Nearby action type {}", type));
}

void NearbyActionAdvertiser::activate(Completion completion) {
    auto failure = scriptedActivationError();
    std::int64_t type = 0;
    {
        std::lock_guard lock(mutex_);
        // A failed attempt also clears the flag left by an earlier successful one. The type is
        // read under the same lock, so the log names the type this activation saw.
        active_ = !failure;
        type = type_;
    }
    if (failure)
        record(fmt::format("Activation of nearby action {} failed: {}", type, *failure));
    else
        record(fmt::format("Activated nearby action {}", type));
    std::optional<Error> error;
    if (failure) error = Error(kErrorDomain, 1, Value::dictionary({{kErrorLocalizedDescriptionKey, *failure}}));
    // Queued on failure too, so the completion never runs under the mutex and may call back into
    // this object.
    DispatchQueue::global(QoS::Utility)->async([completion = std::move(completion), error = std::move(error)] {
        if (completion) completion(error);
    });
}

void NearbyActionAdvertiser::invalidate() {
    {
        std::lock_guard lock(mutex_);
        active_ = false;
    }
    record("Invalidated");
}

std::int64_t NearbyActionAdvertiser::advertiseRate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

std::int64_t NearbyActionAdvertiser::nearbyActionType() const {
    std::lock_guard lock(mutex_);
    return type_;
}

bool NearbyActionAdvertiser::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

}  // namespace platform::bluetooth
