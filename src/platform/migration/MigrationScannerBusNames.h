#pragma once
// The source scanner of the migration framework's stand-in on the bus: the
// operations a client uses to list, mount and choose the sources the
// framework found, and the notices it sends about them. Same service, object
// and interface as MigrationBusNames.h; notices reach the connection that
// attached as "migrationEvent:" calls whose "Event" is a kScannerEvent... name.
//
//   scannerAttach                           -> v  the sources; notices follow
//   mountSystem:            (v id)          -> b
//   mountSystem:withCredentials: (v id, s)  -> b  the secret checked against the image's verifier
//   unmountSystem:          (v id)          -> b
//   setFinalSelection:      (v id)          -> b  recorded under var/lib/arvenel/migration/
//   addRemoteShare:         (v url)         -> b  a share the share table knows
//   probeScheme:            (v host)        -> v  the scheme to mount it with, "" for none
//   advertiseToNearbyDevices                -> b  nearby devices that answer are told as notices
//   createSystemForBackup:  (v record)      -> v  a source made for a dated backup record, {} for none
//
// A source is a dictionary: "ID", "Name", "Kind", "State", "StateError",
// "Mounted", "Ineligible", "IneligibilityReason", "StateText", "Version",
// "ClientInstallation", "BetaProgram", "Network", "RemoteShare", "Backup",
// "Bundle", "Encrypted", "FoundSystems", "TotalSystems", "BackupDate",
// "VolumeName", "SystemName", "FileProviderBusy", "SourceKnowsPasscode",
// "NearbyHint", "NetworkState", "HasAction", "DatedBackups" (the dated backup
// records of a backed-up system: "mount_point", "daDisk_id", "remoteDisk_id",
// "volume_info", "backup_date", "is_latest"), "Children" (sources).

namespace platform::migration {

inline constexpr const char* kScannerAttachMember = "scannerAttach";
inline constexpr const char* kMountSystemMember = "mountSystem_";
inline constexpr const char* kMountSystemWithCredentialsMember = "mountSystem_withCredentials_";
inline constexpr const char* kUnmountSystemMember = "unmountSystem_";
inline constexpr const char* kSetFinalSelectionMember = "setFinalSelection_";
inline constexpr const char* kAddRemoteShareMember = "addRemoteShare_";
inline constexpr const char* kProbeSchemeMember = "probeScheme_";
inline constexpr const char* kAdvertiseToNearbyDevicesMember = "advertiseToNearbyDevices";
inline constexpr const char* kCreateSystemForBackupMember = "createSystemForBackup_";

// Notices: "System" holds the source; a change names its "KeyPath".
inline constexpr const char* kScannerEventAdded = "ScannerSystemAdded";
inline constexpr const char* kScannerEventRemoved = "ScannerSystemRemoved";
inline constexpr const char* kScannerEventChanged = "ScannerSystemChanged";
// A network source answered the nearby-device advertisement: "System" is the
// source, "Passcode" the scanner's nearby-device passcode (a UUID's text)
// that connects to it, handed as the credentials of its mount.
inline constexpr const char* kScannerEventNearbyResponse = "ScannerNearbyDeviceResponse";
// A source's volume is locked: "System" is the source, "Volume" the volume's
// identifier for the disk utility's unlock prompt. The source stays
// connecting until the volume is found unlocked.
inline constexpr const char* kScannerEventUnlockVolume = "ScannerUnlockVolume";

}  // namespace platform::migration
