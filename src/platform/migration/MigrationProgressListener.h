#pragma once
// What the migration framework's progress client tells its listener about a
// running transfer. Called on the client's own queue, never the main thread;
// a listener moves interface work to the main queue itself.

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

namespace platform::migration {

// The keys of a progress update's dictionary.
inline constexpr const char* kProgressCompletedItems = "CompletedItems";
inline constexpr const char* kProgressTotalItems = "TotalItems";
inline constexpr const char* kProgressPhaseDescription = "PhaseDescription";
inline constexpr const char* kProgressCurrentPhase = "CurrentPhase";
inline constexpr const char* kProgressPhaseSubDescription = "PhaseSubDescription";
inline constexpr const char* kProgressOverallProgress = "OverallProgress";            // 0 to 100
inline constexpr const char* kProgressOverallTimeRemaining = "OverallTimeRemaining";  // seconds
inline constexpr const char* kProgressSmoothedSizeRate = "SmoothedSizeRate";          // bytes a second

// The phases of a progress update.
enum MigrationProgressPhase : std::int64_t { kPhasePathing = 1, kPhaseCopying = 2 };

// Engine states the listener hears: 2 is the source gone missing.
enum MigrationListenerEngineState : std::uint64_t {
    kListenerEngineRunning = 1,
    kListenerEngineSourceMissing = 2,
    kListenerEngineEnded = 3,
};

// An error object of a completion's errors-and-warnings list is a dictionary
// with these keys; a plain string stands for itself.
inline constexpr const char* kFindingDomain = "Domain";
inline constexpr const char* kFindingCode = "Code";
inline constexpr const char* kFindingUserInfo = "UserInfo";
inline constexpr const char* kFindingErrorDomain = "corvane.migration";

class MigrationProgressListener {
public:
    virtual ~MigrationProgressListener() = default;
    virtual void engineStartedWithRequestUUID(const std::string& uuid, std::uint64_t migrationType) {
        (void)uuid;
        (void)migrationType;
    }
    virtual void engineProgressUpdate(const Value& update) { (void)update; }
    virtual void engineStateChanged(std::uint64_t state) { (void)state; }
    // The request ended: the state it had, the state it reached and the
    // errors and warnings (error dictionaries and strings).
    virtual void migrationRequestCompletedState(std::uint64_t state, std::uint64_t advancingTo,
                                                const Value& errorsAndWarnings) {
        (void)state;
        (void)advancingTo;
        (void)errorsAndWarnings;
    }
    virtual void reconnecting(bool reconnecting) { (void)reconnecting; }
    virtual void attemptingWirelessNetworkSwitch(bool attempting, bool manual) {
        (void)attempting;
        (void)manual;
    }
    virtual void wirelessAccessPointCreated(const std::string& name, const Secret& password) {
        (void)name;
        (void)password;
    }
    virtual void sourceKivoInterfaceTypeChanged(const std::string& description, std::uint64_t type,
                                                std::uint64_t iconType) {
        (void)description;
        (void)type;
        (void)iconType;
    }
    virtual void allEstablishedConnectionsChanged(const Value& connections) { (void)connections; }
    virtual void fasterInterfaceRecommendationChanged() {}
    // The client's source system, or its request state, changed.
    virtual void sourceSystemChanged() {}
    // The framework is gone (it died or stopped answering).
    virtual void daemonConnectionLost() {}
};

}  // namespace platform::migration
