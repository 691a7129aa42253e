#pragma once
// The device-enrollment interface of the platform services
// ("corvane.platform.Enrollment" at "/corvane/platform" of
// "corvane.platform"), its members, and the names the device-enrollment
// client chooses for itself.
//
// Members (a selector's ':' become '_' on the bus):
//
//   deviceFacts -> (v facts)
//       What the device knows before any configuration is fetched, a
//       dictionary: "RegisteredForZelt" integer (1 registered with the
//       enrollment programme), "FDESetupKeyInstalled" and "ForceRecoveryKey"
//       booleans, "EscrowRedirectMode" integer, "EscrowStorageLocation"
//       text, "EscrowRedirectError" dictionary ("Domain", "Code",
//       "Description"), "ShouldDoManagedMigration" boolean, "Managed"
//       boolean (the machine is enrolled in device management).
//   fetchConfiguration: (v options) -> (v record, v primaryAccountPassword, (sxv) error, v userSecrets)
//       The machine's configuration. `options` is null or a dictionary of
//       the start options below (booleans). The record: "Managed",
//       "ShowRemoteManagementPane", "SkipOptionalSoftwareUpdate" booleans,
//       "CloudConfiguration" and "SetupInformation" dictionaries (the latter
//       never holds "PrimaryAccountPassword"),
//       "RemoteManagementScreens" dictionary (WelcomeScreen.h). The service
//       may take its time to answer (a late configuration): the caller's
//       bound decides how long it waits.
//       The password travels apart, as a secret, and only to root and the
//       setup user; so do the passwords of the setup information's "Users"
//       (userSecrets: one dictionary of secrets per user, in order; the
//       record's users hold none). A configuration error answers the error and no record.
//   activationRecordExists -> (b)
//   completeEnrollment: (x phase) -> (b enrolled)
//       The person went on from the remote-management screen of `phase`
//       (1 or 2) and the machine is enrolled: the stand-in records
//       "enrollment" with the phase in actions.jsonl and answers true, or
//       answers false when its file says "EnrollmentFails".
//   bootstrapToken: (v options) -> (v token, (sxv) error)
//       The token as a secret; options "SkipLocalPolicyUpdate" (boolean)
//       and "Reason" (text). Root and the setup user only.
//   recordManualAccountCreation: (v uuid) -> (b recorded)
//       The account panes made the primary account, with this UUID (text),
//       by hand: the stand-in records "manualAccountCreation" with the UUID
//       in actions.jsonl. Root and the setup user only.
//   proximityEnrollmentScript -> (v script)
//       The nearby-device enrollment stand-in's script, a dictionary
//       (platform/proximityenrollment/ProximityEnrollmentScript.h), read by
//       the service from its own root-owned file; an empty dictionary when
//       the machine has none or the file is refused. It holds no secret.
//
// Every other local user may call deviceFacts, fetchConfiguration,
// completeEnrollment, activationRecordExists and proximityEnrollmentScript
// (a per-user run asks them as its own user) but is never handed a secret.

namespace platform::enrollment {

inline constexpr const char* kEnrollmentInterfaceName = "corvane.platform.Enrollment";

inline constexpr const char* kDeviceFactsMember = "deviceFacts";
inline constexpr const char* kFetchConfigurationSelector = "fetchConfiguration:";
inline constexpr const char* kFetchConfigurationMember = "fetchConfiguration_";
inline constexpr const char* kActivationRecordExistsMember = "activationRecordExists";
inline constexpr const char* kCompleteEnrollmentSelector = "completeEnrollment:";
inline constexpr const char* kCompleteEnrollmentMember = "completeEnrollment_";
inline constexpr const char* kBootstrapTokenSelector = "bootstrapToken:";
inline constexpr const char* kBootstrapTokenMember = "bootstrapToken_";
inline constexpr const char* kProximityEnrollmentScriptMember = "proximityEnrollmentScript";
inline constexpr const char* kRecordManualAccountCreationSelector = "recordManualAccountCreation:";
inline constexpr const char* kRecordManualAccountCreationMember = "recordManualAccountCreation_";

// The error of a refused argument or caller.
inline constexpr const char* kEnrollmentInvalidArgumentError = "corvane.platform.Enrollment.InvalidArgument";
// The error domain of the client's own failures (the service did not answer).
inline constexpr const char* kEnrollmentErrorDomain = "corvane.platform.enrollment";
inline constexpr int kEnrollmentErrorServiceUnavailable = 1;
inline constexpr int kEnrollmentErrorTimedOut = 2;

// The start options of the per-user run (booleans; at most one is set).
inline constexpr const char* kStartOptionEnrollmentReminder = "StartForEnrollmentReminder";
inline constexpr const char* kStartOptionManagementMigration = "StartForManagementMigration";

// The in-process notifications the client posts on the default notification
// centre once a fetch has ended: the configuration arrived (also when the
// machine has none), or fetching it failed (an error, or no answer in time).
inline constexpr const char* kConfigurationReceivedNotification = "HXCloudConfigurationReceivedNotification";
inline constexpr const char* kConfigurationFailedNotification = "HXCloudConfigurationFailedNotification";
// Posted (from the client's reply thread) once an enrollment completed: the
// computer is enrolled in device management.
inline constexpr const char* kEnrollmentCompletedNotification = "HXZeltEnrollmentCompletedNotification";

// Keys of the configuration the calling code relies on, beyond those of the
// configuration itself.
// The cloud configuration's list of skipped panes (texts of the skip keys).
inline constexpr const char* kSkipSetupItemsKey = "SkipSetupItems";
// The setup information's single-sign-on entry, and inside it the flag that
// asks to authenticate the user during device configuration.
inline constexpr const char* kPlatformSSOEntryKey = "PlatformSSO";
inline constexpr const char* kAuthenticateDuringDeviceConfigurationKey = "AuthenticateDuringDeviceConfiguration";
// The configuration's remote-management screens, one per phase (WelcomeScreen.h).
inline constexpr const char* kRemoteManagementScreensKey = "RemoteManagementScreens";
// The setup information's preset password (only ever carried as a secret).
inline constexpr const char* kPrimaryAccountPasswordKey = "PrimaryAccountPassword";

}  // namespace platform::enrollment
