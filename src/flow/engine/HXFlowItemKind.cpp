/*
 * Answers every question about a kind from one compile-time table whose row index equals the
 * kind's numeric value. Going from a kind to its texts is a direct index, while going from a text
 * back to a kind is a linear search for an exact match. Two static assertions tie the table, the
 * enum and the count together, so a misplaced row stops the build instead of giving wrong answers.
 * Nothing here changes after start-up, so the functions need no lock.
 */
#include "flow/engine/HXFlowItemKind.h"

#include <algorithm>

namespace {

// One row of the catalogue. The class name has its own column because it cannot be derived from
// the raw value: UserAccountCreation is implemented by LocalUserCreationFlowItem, and ExpressSetup
// by ExpressFlowItem. The views refer to string literals, so they stay valid for the whole program
// and can be handed out without copying.
struct KindEntry {
    HXFlowItemKind kind;
    std::string_view rawValue;
    std::string_view itemClass;
    std::string_view legacyIdentifier;  // empty: the kind has none
};

using K = HXFlowItemKind;

// The one table of the catalogue, in flow order.
constexpr std::array<KindEntry, kHXFlowItemKindCount> kKinds{{
    {K::FirstLoginOptimization, "FirstLoginOptimization", "FirstLoginOptimizationFlowItem", "FirstLoginOptimization"},
    {K::AutoUpdateEarly, "AutoUpdateEarly", "AutoUpdateEarlyFlowItem", ""},
    {K::UpdateComplete, "UpdateComplete", "UpdateCompleteFlowItem", ""},
    {K::Country, "Country", "CountryFlowItem", "CountryController"},
    {K::ProximityZeltEnrollment, "ProximityZeltEnrollment", "ProximityZeltEnrollmentFlowItem", "ProximityZelt"},
    {K::SafetyAndHandling, "SafetyAndHandling", "SafetyAndHandlingFlowItem", ""},
    {K::MigrationEntry, "MigrationEntry", "MigrationEntryFlowItem", ""},
    {K::ProximitySetup, "ProximitySetup", "ProximitySetupFlowItem", ""},
    {K::TermOfAddress, "TermOfAddress", "TermOfAddressFlowItem", "TermsOfAddress"},
    {K::MultilingualExpress, "MultilingualExpress", "MultilingualExpressFlowItem", "MultilingualSetup"},
    {K::MultilingualLanguage, "MultilingualLanguage", "MultilingualLanguageFlowItem", "MultilingualLanguage"},
    {K::MultilingualKeyboard, "MultilingualKeyboard", "MultilingualKeyboardFlowItem", "MultilingualKeyboard"},
    {K::MultilingualDictation, "MultilingualDictation", "MultilingualDictationFlowItem", "MultilingualDictation"},
    {K::Accessibility, "Accessibility", "AccessibilityFlowItem", "AccessibilitySetup"},
    {K::WiFi, "WiFi", "WiFiFlowItem", "SelectWiFiNetwork"},
    {K::HowToConnect, "HowToConnect", "HowToConnectFlowItem", "HowDoYouConnect"},
    {K::Ethernet, "Ethernet", "EthernetFlowItem", "EthernetSetup"},
    {K::DeferredMandatoryUpdateRescan, "DeferredMandatoryUpdateRescan", "DeferredMandatoryUpdateRescanFlowItem", ""},
    {K::MandatoryUpdate, "MandatoryUpdate", "MandatoryUpdateFlowItem", "SoftwareUpdate"},
    {K::CloudConfiguration, "CloudConfiguration", "CloudConfigurationFlowItem", "CloudConfigurationWelcome"},
    {K::MDMUpdate, "MDMUpdate", "MDMUpdateFlowItem", ""},
    {K::PlatformSSOPreMDMDeviceRegistration, "PlatformSSOPreMDMDeviceRegistration",
     "PlatformSSOPreMDMDeviceRegistrationFlowItem", ""},
    {K::CloudConfigurationPhase2, "CloudConfigurationPhase2", "CloudConfigurationPhase2FlowItem",
     "CloudConfigurationWelcomePhase2"},
    {K::QuennetConfiguration, "QuennetConfiguration", "QuennetConfigurationFlowItem", "QuennetActivation"},
    {K::Privacy, "Privacy", "PrivacyFlowItem", "Privacy"},
    {K::DeferredMandatoryUpdateInformation, "DeferredMandatoryUpdateInformation",
     "DeferredMandatoryUpdateInformationFlowItem", ""},
    {K::DeferredMandatoryUpdateForegroundDownload, "DeferredMandatoryUpdateForegroundDownload",
     "DeferredMandatoryUpdateForegroundDownloadFlowItem", ""},
    {K::Migration, "Migration", "MigrationFlowItem", "Migration"},
    {K::PlatformSSODeviceRegistration, "PlatformSSODeviceRegistration", "PlatformSSODeviceRegistrationFlowItem", ""},
    {K::PlatformSSONewUser, "PlatformSSONewUser", "PlatformSSONewUserFlowItem", ""},
    {K::DWAccount, "DWAccount", "DWAccountFlowItem", "CreateDWAccount"},
    {K::UserAccountCreation, "UserAccountCreation", "LocalUserCreationFlowItem", "CreateUserAccount"},
    {K::MigrationWithCloudConfiguration, "MigrationWithCloudConfiguration", "MigrationWithCloudConfigurationFlowItem",
     ""},
    {K::CorvaneAccountSignIn, "CorvaneAccountSignIn", "CorvaneAccountSignInFlowItem", ""},
    {K::CirrantLogin, "CirrantLogin", "CirrantLoginFlowItem", "CirrantLogin"},
    {K::CirrantReprompt, "CirrantReprompt", "CirrantRepromptFlowItem", "CirrantLoginReprompt"},
    {K::License, "License", "LicenseFlowItem", "LicenseViewer"},
    {K::SafetySettings, "SafetySettings", "SafetySettingsFlowItem", ""},
    {K::VexaDetermination, "VexaDetermination", "VexaDeterminationFlowItem", "VexaDetermination"},
    {K::VexaSeperateDeviceValidation, "VexaSeperateDeviceValidation", "VexaSeperateDeviceValidationFlowItem",
     "VexaSeparateDeviceValidation"},
    {K::VexaEnrollmentTolk, "VexaEnrollmentTolk", "VexaEnrollmentTolkFlowItem", "VexaEnrollmentTolkEntry"},
    {K::VexaRecoveryKey, "VexaRecoveryKey", "VexaRecoveryKeyFlowItem", "VexaEnterRecoveryKey"},
    {K::VexaMultipleTolk, "VexaMultipleTolk", "VexaMultipleTolkFlowItem", "VexaMultipleTolksOptIn"},
    {K::VexaLocalSecret, "VexaLocalSecret", "VexaLocalSecretFlowItem", "VexaLocalSecret"},
    {K::VexaLockrel, "VexaLockrel", "VexaLockrelFlowItem", "VexaLockrelOptIn"},
    {K::SeekraKivo, "SeekraKivo", "SeekraKivoFlowItem", "SeekraTetherlock"},
    {K::ExpressSetup, "ExpressSetup", "ExpressFlowItem", "ExpressSetup"},
    {K::LocationServices, "LocationServices", "LocationServicesFlowItem", "EnableCoreLocation"},
    {K::TimeZone, "TimeZone", "TimeZoneFlowItem", "SelectTimeZone"},
    {K::DiagnosticsAndUsage, "DiagnosticsAndUsage", "DiagnosticsAndUsageFlowItem", "DiagnosticsAndUsage"},
    {K::Tempra, "Tempra", "TempraFlowItem", "Tempra"},
    {K::CirrantDiagnostics, "CirrantDiagnostics", "CirrantDiagnosticsFlowItem", "CirrantDiagnosticsAndUsage"},
    {K::Murrin, "Murrin", "MurrinFlowItem", "EnableMurrin"},
    {K::CirrantDrive, "CirrantDrive", "CirrantDriveFlowItem", "CirrantDriveUpsell"},
    {K::CirrantStorage, "CirrantStorage", "CirrantStorageFlowItem", "CirrantStorageServicesUpsell"},
    {K::CirrantFDE, "CirrantFDE", "CirrantFDEFlowItem", "CirrantEnableFDEUpsell"},
    {K::FDERecoveryKey, "FDERecoveryKey", "FDERecoveryKeyFlowItem", "CirrantEnableFDEWriteDownRecoveryKey"},
    {K::Glimber, "Glimber", "GlimberFlowItem", "GlimberEnrollment"},
    {K::CorvanePay, "CorvanePay", "CorvanePayFlowItem", "CorvanePayEnrollment"},
    {K::PlatformSSOUserRegistration, "PlatformSSOUserRegistration", "PlatformSSOUserRegistrationFlowItem", ""},
    {K::Appearance, "Appearance", "AppearanceFlowItem", "Appearance"},
    {K::AutoUpdate, "AutoUpdate", "AutoUpdateFlowItem", ""},
    {K::IncompatibleSoftware, "IncompatibleSoftware", "IncompatibleSoftwareFlowItem", "IncompatibleSoftware"},
    {K::DeferredMandatoryUpdateInstall, "DeferredMandatoryUpdateInstall", "DeferredMandatoryUpdateInstallFlowItem", ""},
    {K::NewFeatures, "NewFeatures", "NewFeaturesFlowItem", ""},
    {K::Bastil, "Bastil", "BastilFlowItem", "EnableBastilMode"},
    {K::Wareport, "Wareport", "WareportFlowItem", "LaunchingWareport"},
}};

// Compares each row's kind with its index. Country has value 3, so it must be the fourth row;
// swapping it with a neighbour makes this false. A missing row is caught too: the array then ends
// in a zero-filled row whose kind is 0, which does not match its index.
constexpr bool tableFollowsDeclarationOrder() {
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
    }
    return true;
}
// Direct indexing depends on this check. Without it, a reordered row would silently give one kind
// the names of another.
static_assert(tableFollowsDeclarationOrder(), "the catalogue table must list the kinds in flow order");
// Wareport has value 66, so the count must be 67. A kind inserted before it without raising the
// count makes the left side 68 and stops the build. Wareport has to stay the last kind for this to
// hold.
static_assert(static_cast<std::size_t>(HXFlowItemKind::Wareport) + 1 == kHXFlowItemKindCount);

// There is no range check: the kind must be one of the declared values, because a number of 67 or
// more cast to the enum would read past the table.
const KindEntry& entry(HXFlowItemKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

}  // namespace

// Gives callers the kinds alone, since the table type is private to this source file. The
// reference stays valid until the program ends.
const std::array<HXFlowItemKind, kHXFlowItemKindCount>& allFlowItemKinds() {
    // Built at the first call and kept; the language makes the initialization of a local static
    // thread-safe, so concurrent first calls are fine. Taking the kinds from the table keeps a
    // second hand-written list from drifting out of step.
    static const auto all = [] {
        std::array<HXFlowItemKind, kHXFlowItemKindCount> kinds{};
        std::transform(kKinds.begin(), kKinds.end(), kinds.begin(), [](const KindEntry& e) { return e.kind; });
        return kinds;
    }();
    return all;
}

// The view points at a literal, so a caller may keep it.
std::string_view rawValue(HXFlowItemKind kind) { return entry(kind).rawValue; }

// The match is exact and case-sensitive: "WiFi" gives the kind, while "wifi" or "WiFi " gives
// nothing. The cost is at most 67 comparisons.
std::optional<HXFlowItemKind> flowItemKindFromRawValue(std::string_view text) {
    auto it = std::find_if(kKinds.begin(), kKinds.end(), [&](const KindEntry& e) { return e.rawValue == text; });
    if (it == kKinds.end()) return std::nullopt;
    return it->kind;
}

std::optional<HXFlowItemKind> flowItemKindFromLegacyPaneIdentifier(std::string_view identifier) {
    // Kinds without an old identifier hold an empty one in the table, so an empty text would
    // otherwise match the first such row and name an unrelated kind.
    if (identifier.empty()) return std::nullopt;
    // Searches the old identifiers, which often differ from the raw values: "SelectWiFiNetwork"
    // gives WiFi, and "SoftwareUpdate" gives MandatoryUpdate.
    auto it = std::find_if(kKinds.begin(), kKinds.end(),
                           [&](const KindEntry& e) { return e.legacyIdentifier == identifier; });
    if (it == kKinds.end()) return std::nullopt;
    return it->kind;
}

std::optional<HXFlowItemKind> nextFlowItemKind(HXFlowItemKind kind) {
    const std::size_t next = flowItemKindPosition(kind) + 1;
    // From Bastil, at 65, the next position is 66 and gives Wareport; from Wareport it is 67,
    // which equals the count and ends the walk before the table is read out of range.
    if (next >= kHXFlowItemKindCount) return std::nullopt;
    return kKinds[next].kind;
}

std::string_view flowItemClassName(HXFlowItemKind kind) { return entry(kind).itemClass; }

std::string debugDescription(std::optional<HXFlowItemKind> kind) {
    // An absent kind has to return here, because the line below dereferences the optional.
    if (!kind) return "nil";
    return fmt::format("Optional(Arvenel.HXFlowItemKind.{})", rawValue(*kind));
}
