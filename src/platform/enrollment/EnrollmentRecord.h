#pragma once
// What the device-enrollment client holds for this machine, as the program
// sees it: the facts the device knows at start, and the configuration
// fetched for it. Both are plain values; the configuration's preset password
// is a Secret and never part of a Value.

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/SecretDictionary.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace platform::enrollment {

struct EnrollmentDeviceFacts {
    // The enrollment programme's answer; 1 means registered.
    std::int64_t registeredForZelt = 0;
    // Management installed the disk-encryption setup key: encryption is
    // forced, and the recovery key too when `forceRecoveryKey`.
    bool fdeSetupKeyInstalled = false;
    bool forceRecoveryKey = false;
    // The recovery-key escrow redirection: a mode (0 none, 1 to management),
    // where the key is kept, or why it is unknown.
    std::uint64_t escrowRedirectMode = 0;
    std::optional<std::string> escrowStorageLocation;
    std::optional<Error> escrowRedirectError;
    // The managed-migration setting pushed by management.
    bool shouldDoManagedMigration = false;
    // The machine is enrolled in device management (known locally, before
    // any configuration is fetched).
    bool managed = false;

    static EnrollmentDeviceFacts fromValue(const Value& facts);
    Value toValue() const;
};

struct EnrollmentConfiguration {
    bool managed = false;
    bool showRemoteManagementPane = false;
    bool skipOptionalSoftwareUpdate = false;
    // Dictionaries, or nothing while the client holds none.
    std::optional<Value> cloudConfiguration;
    std::optional<Value> setupInformation;
    std::optional<Secret> primaryAccountPassword;
    // The secrets of the setup information's "Users" (kUserSecretKeys), one
    // dictionary per user in its order; they travel apart from the record.
    std::vector<ipc::SecretDictionary> managementUserSecrets;
    // Why the configuration could not be fetched.
    std::optional<Error> configurationError;
    // The cloud configuration's skipped panes ("SkipSetupItems").
    std::set<std::string, std::less<>> skipKeys;
    // The remote-management screens of each phase ("RemoteManagementScreens",
    // WelcomeScreen.h), a dictionary, or nothing.
    std::optional<Value> remoteManagementScreens;

    // The user-creation keys of the setup information's "Users" that hold secrets.
    static const std::vector<std::string>& userSecretKeys();
    // Takes the secrets out of each of the setup information's "Users"
    // entries: one dictionary per entry, in order (empty when none).
    static std::vector<ipc::SecretDictionary> takeUserSecrets(Value& setupInformation);

    // From the service's record (see EnrollmentBusNames.h) and the secrets
    // that travelled apart; secrets left in the record are dropped. A record
    // that is not a dictionary gives nothing.
    static EnrollmentConfiguration fromRecord(const Value& record, std::optional<Secret> password,
                                              std::vector<ipc::SecretDictionary> userSecrets = {});
    // The record without the password.
    Value toRecord() const;
    // A failed fetch: no configuration, the error.
    static EnrollmentConfiguration failed(Error error);
};

// Errors travel as dictionaries in files: "Domain", "Code", "Description".
std::optional<Error> errorFromDictionary(const Value& value);
Value dictionaryFromError(const Error& error);

}  // namespace platform::enrollment
