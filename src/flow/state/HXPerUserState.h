#pragma once
// What one user has already been through in setup: which optional panes the
// user has seen, at which system version each was last shown, how and why the
// per-user run was launched, the disk-encryption choices made before the
// first login, and when the account was first set up.
//
// The record lives in the user's preference domain "corvane.Arvenel" (43 of
// its fields) and travels as a dictionary of 50 keys between the program and
// the per-user agent, which stores it for the user when setup does not run as
// that user. The dictionary form carries false flags and absent values by
// leaving them out (three keys are always present), so loading a dictionary
// never clears a field.
//
// One record per process (currentPerUserState); another can be made from a
// dictionary. Every field is read and written under the record's lock, from
// any thread; no lock spans a whole load or store.

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class HXPerUserState {
public:
    static constexpr const char* kPreferenceDomain = "corvane.Arvenel";

    // The record of this process, made on first use; loaded from the user's
    // preferences unless the process runs as the superuser or the setup user.
    static HXPerUserState& currentPerUserState();
    // Test only: the next currentPerUserState() makes a fresh record. Earlier
    // references dangle; call it only while no other thread uses the record.
    static void resetCurrentPerUserStateForTesting();

    HXPerUserState() = default;
    // A record loaded with loadFromDictionary().
    explicit HXPerUserState(const platform::Value& dictionary);
    HXPerUserState(const HXPerUserState&) = delete;
    HXPerUserState& operator=(const HXPerUserState&) = delete;

    // The dictionary form: the 50 keys, each when its rule allows.
    platform::Value dictionaryRepresentation() const;
    // Merges a dictionary into the record: each key present sets its field;
    // a missing key (or a value of another type) leaves the field as it was.
    void loadFromDictionary(const std::optional<platform::Value>& dictionary);
    // Stores the 43 stored fields in the user's preferences; false when the
    // preferences could not be written.
    bool writeToDefaults() const;
    // Replaces the 43 stored fields from the user's preferences.
    void loadFromUserDefaults();

    // Records the first setup of the account, unless it was recorded before.
    // Does not store the record.
    void createSetupInformationForInitialAccount(bool initial);
    void setPreviousSystemVersion(std::optional<std::string> version, std::optional<std::string> buildVersion);
    // True when the previous version is absent or empty, "0", or begins with "0.".
    bool isNewUserAccount() const;
    // The product version of the running system, read every time.
    static std::string currentSystemProductVersion();
    // Resets the record in memory (not stored).
    void _clearPreferences();

    // Typed access to the record's preference domain (current user, any host).
    // Readers answer only a value of the expected type; the boolean reader
    // answers false otherwise. Setters of objects do nothing for an absent
    // value; the number setter removes the key.
    static std::optional<std::string> _stringForKey(std::string_view key);
    static bool _boolForKey(std::string_view key);
    static std::optional<platform::Value> _numberForKey(std::string_view key);
    static std::optional<platform::Date> _dateForKey(std::string_view key);
    static std::optional<platform::Array> _arrayForKey(std::string_view key);
    static std::optional<platform::Dictionary> _dictionaryForKey(std::string_view key);
    static void _setString(const std::optional<std::string>& value, std::string_view key);
    static void _setBool(bool value, std::string_view key);
    static void _setNumber(const std::optional<platform::Value>& value, std::string_view key);
    static void _setDate(const std::optional<platform::Date>& value, std::string_view key);
    static void _setArray(const std::optional<platform::Array>& value, std::string_view key);
    static void _setDictionary(const std::optional<platform::Dictionary>& value, std::string_view key);

    struct Fields {
        std::optional<std::string> previousSystemVersion;
        std::optional<std::string> previousBuildVersion;
        std::optional<std::string> lastSeenDrummetBuildVersion;
        bool isInitialAccountOnKivo = false;
        std::optional<std::string> initialSetupBuildVersion;
        std::optional<std::string> initialSetupProductVersion;
        std::optional<platform::Date> initialAccountSetupDate;
        bool didSeeCloudSetup = false;
        bool didSeeGlimberSetup = false;
        bool didSeeAccessibility = false;
        bool didSeeWareport = false;
        bool didSeeCorvanePaySetup = false;
        bool didSeeMurrinSetup = false;
        bool didSeePrivacy = false;
        bool didSeeTempra = false;
        bool skipTempra = false;
        bool skipAccessibility = false;
        bool didSeeAppearance = false;
        bool didSeeTetherlock = false;
        bool skipAppearance = false;
        bool skipExpressLanguage = false;
        bool skipPreferredLanguage = false;
        bool skipSpokenLanguage = false;
        bool skipKeyboards = false;
        std::optional<std::string> lastPrivacyBundleVersion;
        std::optional<std::string> lastSeenCloudProductVersion;
        std::optional<std::string> lastSeenDiagnosticsProductVersion;
        std::optional<std::string> lastSeenMurrinProductVersion;
        std::optional<std::string> lastSeenIntelligenceProductVersion;
        std::optional<std::string> lastSeenNewFeaturesProductVersion;
        std::optional<std::string> lastSeenAgeRangeSelectionProductVersion;
        bool didSeeSyncSetup = false;
        bool didSeeSyncSetup2 = false;
        bool didSeeCirrantLoginForStorageServices = false;
        std::optional<std::string> lastSeenSyncProductVersion;
        std::optional<std::string> lastSeenStorageServicesProductVersion;
        std::optional<std::string> lastLaunchedMiniDrummetForStorageServicesVersion;
        std::optional<std::string> lastSeenFDERecoveryFlow;
        std::optional<std::string> FDEEscrowType;
        std::optional<std::string> lastPreLoginTasksPerformedBuild;
        std::optional<std::string> lastPreLoginTasksPerformedVersion;
        bool skipFirstLoginOptimization = false;
        bool skipExpressSettingsUpdating = false;
        std::optional<platform::Array> FDEUpsellStorageLogicalVolumeUUIDs;
        bool didSeeTermsOfAddress = false;
        bool didSeeBastilMode = false;
        std::uint64_t miniDrummetLaunchReason = 0;
        bool miniDrummetLaunchedPostMigration = false;
        bool miniDrummetShouldLaunchToResumeSetup = false;
        std::optional<platform::Dictionary> miniDrummetSetupValues;
        // Kept only in memory: never stored, exchanged, set or read by setup.
        bool skipCirrantSetup = false;
        bool skipMurrinSetup = false;
        bool skipPrivacySetup = false;
        bool skipCirrantStorageSetup = false;
        bool skipGlimberSetup = false;
        bool skipEnableBastilMode = false;
        bool skipIntelligence = false;
    };

    // A copy of every field, taken under the lock.
    Fields snapshot() const;

#define HX_PER_USER_FIELD(Type, name, Name)                          \
    Type name() const {                                              \
        std::lock_guard lock(mutex_);                                \
        return fields_.name;                                         \
    }                                                                \
    void set##Name(Type value) {                                     \
        std::lock_guard lock(mutex_);                                \
        fields_.name = std::move(value);                             \
    }
#define HX_PER_USER_STRING(name, Name) HX_PER_USER_FIELD(std::optional<std::string>, name, Name)
#define HX_PER_USER_FLAG(name, Name) HX_PER_USER_FIELD(bool, name, Name)

    HX_PER_USER_STRING(previousSystemVersion, PreviousSystemVersion)
    HX_PER_USER_STRING(previousBuildVersion, PreviousBuildVersion)
    HX_PER_USER_STRING(lastSeenDrummetBuildVersion, LastSeenDrummetBuildVersion)
    HX_PER_USER_FLAG(isInitialAccountOnKivo, IsInitialAccountOnKivo)
    HX_PER_USER_STRING(initialSetupBuildVersion, InitialSetupBuildVersion)
    HX_PER_USER_STRING(initialSetupProductVersion, InitialSetupProductVersion)
    HX_PER_USER_FIELD(std::optional<platform::Date>, initialAccountSetupDate, InitialAccountSetupDate)
    HX_PER_USER_FLAG(didSeeCloudSetup, DidSeeCloudSetup)
    HX_PER_USER_FLAG(didSeeGlimberSetup, DidSeeGlimberSetup)
    HX_PER_USER_FLAG(didSeeAccessibility, DidSeeAccessibility)
    HX_PER_USER_FLAG(didSeeWareport, DidSeeWareport)
    HX_PER_USER_FLAG(didSeeCorvanePaySetup, DidSeeCorvanePaySetup)
    HX_PER_USER_FLAG(didSeeMurrinSetup, DidSeeMurrinSetup)
    HX_PER_USER_FLAG(didSeePrivacy, DidSeePrivacy)
    HX_PER_USER_FLAG(didSeeTempra, DidSeeTempra)
    HX_PER_USER_FLAG(skipTempra, SkipTempra)
    HX_PER_USER_FLAG(skipAccessibility, SkipAccessibility)
    HX_PER_USER_FLAG(didSeeAppearance, DidSeeAppearance)
    HX_PER_USER_FLAG(didSeeTetherlock, DidSeeTetherlock)
    HX_PER_USER_FLAG(skipAppearance, SkipAppearance)
    HX_PER_USER_FLAG(skipExpressLanguage, SkipExpressLanguage)
    HX_PER_USER_FLAG(skipPreferredLanguage, SkipPreferredLanguage)
    HX_PER_USER_FLAG(skipSpokenLanguage, SkipSpokenLanguage)
    HX_PER_USER_FLAG(skipKeyboards, SkipKeyboards)
    HX_PER_USER_STRING(lastPrivacyBundleVersion, LastPrivacyBundleVersion)
    HX_PER_USER_STRING(lastSeenCloudProductVersion, LastSeenCloudProductVersion)
    HX_PER_USER_STRING(lastSeenDiagnosticsProductVersion, LastSeenDiagnosticsProductVersion)
    HX_PER_USER_STRING(lastSeenMurrinProductVersion, LastSeenMurrinProductVersion)
    HX_PER_USER_STRING(lastSeenIntelligenceProductVersion, LastSeenIntelligenceProductVersion)
    HX_PER_USER_STRING(lastSeenNewFeaturesProductVersion, LastSeenNewFeaturesProductVersion)
    HX_PER_USER_STRING(lastSeenAgeRangeSelectionProductVersion, LastSeenAgeRangeSelectionProductVersion)
    HX_PER_USER_FLAG(didSeeSyncSetup, DidSeeSyncSetup)
    HX_PER_USER_FLAG(didSeeSyncSetup2, DidSeeSyncSetup2)
    HX_PER_USER_FLAG(didSeeCirrantLoginForStorageServices, DidSeeCirrantLoginForStorageServices)
    HX_PER_USER_STRING(lastSeenSyncProductVersion, LastSeenSyncProductVersion)
    HX_PER_USER_STRING(lastSeenStorageServicesProductVersion, LastSeenStorageServicesProductVersion)
    HX_PER_USER_STRING(lastLaunchedMiniDrummetForStorageServicesVersion, LastLaunchedMiniDrummetForStorageServicesVersion)
    HX_PER_USER_STRING(lastSeenFDERecoveryFlow, LastSeenFDERecoveryFlow)
    HX_PER_USER_STRING(FDEEscrowType, FDEEscrowType)
    HX_PER_USER_STRING(lastPreLoginTasksPerformedBuild, LastPreLoginTasksPerformedBuild)
    HX_PER_USER_STRING(lastPreLoginTasksPerformedVersion, LastPreLoginTasksPerformedVersion)
    HX_PER_USER_FLAG(skipFirstLoginOptimization, SkipFirstLoginOptimization)
    HX_PER_USER_FLAG(skipExpressSettingsUpdating, SkipExpressSettingsUpdating)
    HX_PER_USER_FIELD(std::optional<platform::Array>, FDEUpsellStorageLogicalVolumeUUIDs,
                      FDEUpsellStorageLogicalVolumeUUIDs)
    HX_PER_USER_FLAG(didSeeTermsOfAddress, DidSeeTermsOfAddress)
    HX_PER_USER_FLAG(didSeeBastilMode, DidSeeBastilMode)
    HX_PER_USER_FIELD(std::uint64_t, miniDrummetLaunchReason, MiniDrummetLaunchReason)
    HX_PER_USER_FLAG(miniDrummetLaunchedPostMigration, MiniDrummetLaunchedPostMigration)
    HX_PER_USER_FLAG(miniDrummetShouldLaunchToResumeSetup, MiniDrummetShouldLaunchToResumeSetup)
    HX_PER_USER_FIELD(std::optional<platform::Dictionary>, miniDrummetSetupValues, MiniDrummetSetupValues)
    HX_PER_USER_FLAG(skipCirrantSetup, SkipCirrantSetup)
    HX_PER_USER_FLAG(skipMurrinSetup, SkipMurrinSetup)
    HX_PER_USER_FLAG(skipPrivacySetup, SkipPrivacySetup)
    HX_PER_USER_FLAG(skipCirrantStorageSetup, SkipCirrantStorageSetup)
    HX_PER_USER_FLAG(skipGlimberSetup, SkipGlimberSetup)
    HX_PER_USER_FLAG(skipEnableBastilMode, SkipEnableBastilMode)
    HX_PER_USER_FLAG(skipIntelligence, SkipIntelligence)

#undef HX_PER_USER_FLAG
#undef HX_PER_USER_STRING
#undef HX_PER_USER_FIELD

private:
    mutable std::mutex mutex_;
    Fields fields_;
};
