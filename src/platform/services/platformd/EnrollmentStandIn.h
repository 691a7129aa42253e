#pragma once
// The device-enrollment client's stand-in: what the machine's enrollment
// holds, from var/lib/arvenel/services/enrollment.plist under the root
// (`services.enrollment` of a machine description). The file holds the
// bootstrap token and the preset password, so it is read only when root (or
// the service's own user, in a sandbox) owns it and neither its group nor
// others may write it; a refused file is logged and counts as a
// configuration that cannot be read. A missing file is an unmanaged machine.
// Read again at every call; any thread.
//
// Keys (all optional):
//   "Managed", "ShowRemoteManagementPane", "SkipOptionalSoftwareUpdate"  booleans
//   "RegisteredForZelt"      integer, 1 = registered with the enrollment programme
//   "FDESetupKeyInstalled", "ForceRecoveryKey"  booleans: the disk-encryption setup key
//   "EscrowStorageLocation"  text; "EscrowRedirectError" dictionary ("Domain", "Code",
//                            "Description"). The escrow mode itself is the storage
//                            stand-in's "EscrowRedirectMode".
//   "ShouldDoManagedMigration" boolean
//   "CloudConfiguration"     dictionary: "AutoAdvanceSetup" (number), "Region",
//                            "Language" (text), "SkipSetupItems" (array of skip-key texts)
//   "SetupInformation"       dictionary: "PrimaryAccountUserName", "PrimaryAccountPassword",
//                            "PrimaryAccountFullName" (text), "LockPrimaryAccountInfo",
//                            "SkipPrimarySetupAccountCreation",
//                            "SetPrimarySetupAccountAsRegularUser" (booleans), "Users"
//                            (array), "PlatformSSO" (dictionary with
//                            "AuthenticateDuringDeviceConfiguration")
//   "ConfigurationError"     dictionary ("Domain", "Code", "Description"): the fetch fails
//   "FetchDelay"             seconds the service takes to answer a fetch (a late
//                            configuration), counted on the process clock
//   "BootstrapToken"         text
//   "RemoteManagementScreens" dictionary: the screens of each phase
//                            (platform/enrollment/WelcomeScreen.h)
//   "EnrollmentFails"        boolean: completing the enrollment fails
//
// It also serves the nearby-device enrollment stand-in's script, from
// var/lib/arvenel/services/proximity-enrollment.plist
// (`services.proximity-enrollment`; keys in
// platform/proximityenrollment/ProximityEnrollmentScript.h), read under the
// same checks: the file holds no secret, but it is the service's, and the
// setup program opens none of the services' files.

#include "platform/dispatch/Clock.h"
#include "platform/enrollment/EnrollmentRecord.h"
#include "platform/fs/TrustedFile.h"
#include "platform/log/Log.h"

#include <filesystem>
#include <optional>
#include <vector>
#include <string>

namespace platform::services::platformd {

class EnrollmentStandIn {
public:
    explicit EnrollmentStandIn(fs::TrustedFile::OwnerCheck owner = rootOrService);

    static std::filesystem::path filePath();
    static std::filesystem::path proximityScriptPath();
    static bool rootOrService(uid_t owner);

    enrollment::EnrollmentDeviceFacts deviceFacts() const;

    struct Fetched {
        Value record;  // null on an error
        std::optional<Secret> primaryAccountPassword;
        std::optional<Error> error;
        // How long the answer is held back ("FetchDelay"; 0: at once).
        Duration delay{0};
        // The secrets of the setup information's "Users", one dictionary per
        // user; the record holds none.
        std::vector<ipc::SecretDictionary> userSecrets;
    };
    Fetched fetchConfiguration() const;

    struct Token {
        std::optional<Secret> token;
        std::optional<Error> error;
    };
    Token bootstrapToken() const;

    // The person went on from the remote-management screen of `phase`: the
    // enrollment is recorded ("enrollment" in actions.jsonl, with the phase)
    // unless the file says it fails or cannot be read. Whether it completed.
    bool completeEnrollment(std::int64_t phase) const;

    // The account panes made the primary account by hand: recorded
    // ("manualAccountCreation" with the UUID in actions.jsonl). Whether it was.
    bool recordManualAccountCreation(const std::string& uuid) const;

    // The nearby-device enrollment script: the file's dictionary, an empty
    // one when it is missing, refused or damaged (a machine no nearby device
    // enrols).
    Value proximityEnrollmentScript() const;

private:
    // The dictionary of the file at `path` (`what` names it in the log); an
    // empty one when missing; nothing when refused or damaged.
    std::optional<Value> dictionaryAt(const std::filesystem::path& path, std::string_view what) const;
    std::optional<Value> contents() const;

    fs::TrustedFile::OwnerCheck owner_;
    platform::log::Logger log_{"corvane.platform", "enrollment"};
};

}  // namespace platform::services::platformd
