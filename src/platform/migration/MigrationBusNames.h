#pragma once
// The migration framework's stand-in process, hxmigrationd, on the bus: its
// name, object and interface, its operations, and the object a client
// exports to hear the transfer's events.
//
// Operations (selector; the member is the selector with ':' as '_'):
//   systems                        -> v  the sources, each a dictionary (see MigrationSystem)
//   sizeSystem:        (v name)    -> v e  {"Bytes", "Files", "Users": {name: {"Bytes", "Files", "Items"}}}
//                                          "Items": the entries of the user's home, by name,
//                                          each {"Name", "Bytes", "Files", "Folder" (bool)}
//   capacity                       -> v  {"FreeBytes"}
//   submitRequest:     (v request) -> e  starts the transfer; events follow
//   cancel                         -> b
//   progressState                  -> v  the engine's persisted state
//   attach                         -> v  the same, and the caller hears the events from now on
//   contentProtection              -> v
//   unlockKeyBag:forUID: (s u)     -> b  the password checked against that user's verifier
//   lockKeyBagForUID:  (u)         -> b
//   prepareForRestart              -> b
//   prepareShoveAndTemplateMigration -> b  a staged system update is moved into place with
//                                          the template migration run before it (recorded)
//
// Events reach the attached (or submitting) connection as calls of
// "migrationEvent:" (v event) at kListenerObjectPath on kListenerInterfaceName;
// each event is a dictionary whose "Event" is one of the kEvent... names.

namespace platform::migration {

inline constexpr const char* kMigrationServiceName = "corvane.platform.migration";
inline constexpr const char* kMigrationObjectPath = "/corvane/platform/migration";
inline constexpr const char* kMigrationInterfaceName = "corvane.platform.Migration";

inline constexpr const char* kSystemsMember = "systems";
inline constexpr const char* kSizeSystemSelector = "sizeSystem:";
inline constexpr const char* kSizeSystemMember = "sizeSystem_";
inline constexpr const char* kCapacityMember = "capacity";
inline constexpr const char* kSubmitRequestSelector = "submitRequest:";
inline constexpr const char* kSubmitRequestMember = "submitRequest_";
inline constexpr const char* kCancelMember = "cancel";
inline constexpr const char* kProgressStateMember = "progressState";
inline constexpr const char* kAttachMember = "attach";
inline constexpr const char* kContentProtectionMember = "contentProtection";
inline constexpr const char* kUnlockKeyBagSelector = "unlockKeyBag:forUID:";
inline constexpr const char* kUnlockKeyBagMember = "unlockKeyBag_forUID_";
inline constexpr const char* kLockKeyBagSelector = "lockKeyBagForUID:";
inline constexpr const char* kLockKeyBagMember = "lockKeyBagForUID_";
inline constexpr const char* kPrepareForRestartMember = "prepareForRestart";
inline constexpr const char* kPrepareShoveAndTemplateMigrationMember = "prepareShoveAndTemplateMigration";

inline constexpr const char* kListenerObjectPath = "/corvane/platform/migration/listener";
inline constexpr const char* kListenerInterfaceName = "corvane.platform.MigrationListener";
inline constexpr const char* kMigrationEventSelector = "migrationEvent:";
inline constexpr const char* kMigrationEventMember = "migrationEvent_";

// The "Event" of an event dictionary.
inline constexpr const char* kEventProgress = "Progress";          // FilesCopied, BytesCopied, TotalFiles, TotalBytes, Fraction, SecondsRemaining, Time
inline constexpr const char* kEventStateChanged = "StateChanged";  // EngineState, RequestState
inline constexpr const char* kEventReconnecting = "Reconnecting";  // the source dropped; Reconnected tells the end
inline constexpr const char* kEventAccessPoint = "AccessPoint";    // Hosting (bool)
inline constexpr const char* kEventCompleted = "Completed";        // RequestState, Errors, Warnings, RestartRequired

// Events of the transfer's link (the engine's hooks make them in the stand-in).
inline constexpr const char* kEventSourceMissing = "SourceMissing";        // Missing (bool): the source went away or came back
inline constexpr const char* kEventWirelessSwitch = "WirelessSwitch";      // Attempting, Manual (bools)
inline constexpr const char* kEventAccessPointCreated = "AccessPointCreated";  // Name; the password: kAccessPointPasswordMember
inline constexpr const char* kEventConnections = "Connections";            // Connections, Recommendation
// A completion's "Findings": [{"Code", "Text"}], the engine's coded errors and warnings.
enum MigrationFindingCode : int {
    kFindingWarning = 2,
    kFindingOutOfSpace = 5,
    kFindingDiskEncryption = 6,
};

// The progress client's further operations:
//   acknowledgeCompletion           -> b  the finished request was seen: the engine is idle again
//   removeAbandonedBackups          -> b
//   accessPointPassword             -> s (secret) the hosted access point's password, or nothing
//   newPairingEnabled               -> b  whether a pairing starts a new pairing
//   incompatibleApplications        -> v  [{"Application Name"}], once the request ended
inline constexpr const char* kAcknowledgeCompletionMember = "acknowledgeCompletion";
inline constexpr const char* kRemoveAbandonedBackupsMember = "removeAbandonedBackups";
inline constexpr const char* kAccessPointPasswordMember = "accessPointPassword";
inline constexpr const char* kNewPairingEnabledMember = "newPairingEnabled";
inline constexpr const char* kIncompatibleApplicationsMember = "incompatibleApplications";

// The error domain of the service's refusals.
inline constexpr const char* kMigrationErrorDomain = "corvane.platform.migration";
enum MigrationErrorCode : int {
    kMigrationErrorNoSuchSystem = 1,
    kMigrationErrorBadRequest = 2,
    kMigrationErrorBusy = 3,
    kMigrationErrorInsufficientSpace = 4,
    kMigrationErrorUserExists = 5,
    kMigrationErrorCopyFailed = 6,
    kMigrationErrorSourceDisconnected = 7,
    kMigrationErrorConnectionLost = 8,
    kMigrationErrorNotReadable = 9,
};

}  // namespace platform::migration
