#include "app/panes/HXLogManager.h"

#include "flow/state/HXDebugValues.h"
#include "platform/build/BuildInfo.h"

#include <mutex>

namespace {

constexpr const char* kSubsystem = "corvane.pelwick";
constexpr const char* kCategory = "PelwickX";
constexpr const char* kProgramIdentifier = "corvane.Arvenel";

// Legacy log: facility 14 (installer), level 7 (debug) or 3 (error).
constexpr int kLegacyPriorityDebug = 14 * 8 + 7;    // 119
constexpr int kLegacyPriorityDefault = 14 * 8 + 3;  // 115

// The published instance, complete; read without a lock on every log call.
// Never destroyed at exit (only by the test reset): threads may still log
// while static objects are torn down.
std::atomic<HXLogManager*> gShared{nullptr};
// Serialises creation and the test reset.
std::mutex gCreation;
// The instance this thread is creating, so that a log line written while it is
// created (the debug-value lookup) reaches it instead of creating it again.
thread_local HXLogManager* tCreating = nullptr;

struct CreatingScope {
    explicit CreatingScope(HXLogManager* manager) { tCreating = manager; }
    ~CreatingScope() { tCreating = nullptr; }
    CreatingScope(const CreatingScope&) = delete;
    CreatingScope& operator=(const CreatingScope&) = delete;
};

}  // namespace

HXLogManager::HXLogManager()
    : connObj_(std::make_unique<const platform::log::Logger>(kSubsystem, kCategory)) {}

void HXLogManager::readSwitches() {
    auto legacy = HXDebugInitializationDictValueForKey("LegacyLoggingEnabled");
    legacyLoggingEnabled_.store(legacy && legacy->truthValue());
    isInternalBuild_.store(platform::BuildInfo::hasInternalContent(kProgramIdentifier));
}

HXLogManager& HXLogManager::sharedManager() {
    if (HXLogManager* shared = gShared.load(std::memory_order_acquire)) return *shared;
    if (tCreating) return *tCreating;

    std::lock_guard lock(gCreation);
    if (HXLogManager* shared = gShared.load(std::memory_order_acquire)) return *shared;
    std::unique_ptr<HXLogManager> created(new HXLogManager());
    {
        CreatingScope scope(created.get());
        created->readSwitches();
    }
    HXLogManager* shared = created.release();
    gShared.store(shared, std::memory_order_release);
    return *shared;
}

void HXLogManager::resetSharedManagerForTesting() {
    std::lock_guard lock(gCreation);
    delete gShared.exchange(nullptr, std::memory_order_acq_rel);
}

void HXLogManager::logType(int type, const char* /*function*/, int /*line*/, std::string_view text) const {
    if (legacyLoggingEnabled() && (type == kLogTypeDebug || type == kLogTypeDefault)) {
        platform::log::writeLegacy(type == kLogTypeDebug ? kLegacyPriorityDebug : kLegacyPriorityDefault, text);
    }
    if (connObj_ && connObj_->accepts(platform::log::Level::Default)) {
        connObj_->write(platform::log::Level::Default, text);
    }
}

void HXLogManager::logFaultInFunction(const char* function, int line, std::string_view text) const {
    if (!connObj_ || !connObj_->accepts(platform::log::Level::Fault)) return;
    connObj_->write(platform::log::Level::Fault, fmt::format("Log fault in function: {}, at line: {}. {}",
                                                             function ? function : "(null)", line, text));
}

std::string HXLogManager::safeErrorFromError(const platform::Error* error) const {
    if (!error) return "nil";
    if (isInternalBuild()) return error->description();
    return fmt::format("<Error domain: {}, code {}>", error->domain, error->code);
}

void HXLog(std::string_view text) {
    HXLogManager::sharedManager().logType(HXLogManager::kLogTypeDefault, "HXLog(_:)", 11, text);
}

void HXLogFault(std::string_view text) {
    HXLogManager::sharedManager().logFaultInFunction("HXLogFault(_:)", 15, text);
}

std::string HXSafeErrorString(const platform::Error* error) {
    return HXLogManager::sharedManager().safeErrorFromError(error);
}

std::string HXSafeErrorString(const std::optional<platform::Error>& error) {
    return HXSafeErrorString(error ? &*error : nullptr);
}
