/*
 * Turns the network property list into reachability flags and reports them to a callback on the
 * scheduled queue. Scheduling sets up the file watch, delivers the current flags, then starts the
 * watch, whose notices run the same read-and-compare step. The last flags seen decide whether a
 * notice leads to a callback.
 */
#include "platform/reachability/FileReachabilityTarget.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

namespace platform::reachability {
namespace {

// A key that is absent or not a boolean counts as false.
bool flag(const Value& state, std::string_view key) {
    const Value* v = state.find(key);
    return v != nullptr && v->boolValue().value_or(false);
}

}  // namespace

std::filesystem::path networkStatePath() { return fs::underRoot("/var/lib/arvenel/services/network.plist"); }

ReachabilityFlags readReachabilityFlags(const std::filesystem::path& path) {
    fs::PropertyListReadOptions options;
    options.rootType = Value::Type::Dictionary;
    const std::optional<Value> state = fs::readPropertyListFile(path, options);
    if (!state) return 0;
    ReachabilityFlags flags = 0;
    // The flags are separate bits: with both keys true the result is 2 | 4 = 6.
    if (flag(*state, "InternetReachable")) flags |= kReachable;
    if (flag(*state, "ConnectionRequired")) flags |= kConnectionRequired;
    return flags;
}

std::shared_ptr<ReachabilityTarget> makeReachabilityTarget(const std::string& /*host*/) {
    // Every host answers alike: the file describes the machine's internet.
    return std::make_shared<FileReachabilityTarget>(networkStatePath());
}

FileReachabilityTarget::FileReachabilityTarget(std::filesystem::path statePath) : statePath_(std::move(statePath)) {}

FileReachabilityTarget::~FileReachabilityTarget() = default;

void FileReachabilityTarget::setCallback(Callback callback) { callback_ = std::move(callback); }

bool FileReachabilityTarget::scheduleOn(QueuePtr queue) {
    if (watch_.isRunning() || !queue) return false;
    if (!watch_.watch(statePath_, "reachability")) return false;
    queue_ = std::move(queue);
    // Runs before start(), so the first delivery on this thread cannot overlap one from the watch
    // thread; both use lastFlags_ without a lock.
    deliverIfChanged();
    watch_.start([this] { deliverIfChanged(); });
    return true;
}

void FileReachabilityTarget::deliverIfChanged() {
    const ReachabilityFlags flags = readReachabilityFlags(statePath_);
    // lastFlags_ is empty at first and so differs even from 0, which makes the first reading count
    // as a change. Rewriting the file with the same answers delivers nothing.
    if (lastFlags_ == flags) return;
    lastFlags_ = flags;
    // The block owns copies of the callback and flags, so it can still run after this target is
    // gone.
    if (callback_) queue_->async([callback = callback_, flags] { callback(flags); });
}

}  // namespace platform::reachability
