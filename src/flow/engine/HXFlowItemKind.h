#pragma once
// The catalogue: every kind of flow item, in the one order in which setup
// visits them. The declaration order is the flow order and each kind's value
// is its position; a kind's raw value is its case name.

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class HXFlowItemKind : std::uint8_t {
    FirstLoginOptimization,
    AutoUpdateEarly,
    UpdateComplete,
    Country,
    ProximityZeltEnrollment,
    SafetyAndHandling,
    MigrationEntry,
    ProximitySetup,
    TermOfAddress,
    MultilingualExpress,
    MultilingualLanguage,
    MultilingualKeyboard,
    MultilingualDictation,
    Accessibility,
    WiFi,
    HowToConnect,
    Ethernet,
    DeferredMandatoryUpdateRescan,
    MandatoryUpdate,
    CloudConfiguration,
    MDMUpdate,
    PlatformSSOPreMDMDeviceRegistration,
    CloudConfigurationPhase2,
    QuennetConfiguration,
    Privacy,
    DeferredMandatoryUpdateInformation,
    DeferredMandatoryUpdateForegroundDownload,
    Migration,
    PlatformSSODeviceRegistration,
    PlatformSSONewUser,
    DWAccount,
    UserAccountCreation,
    MigrationWithCloudConfiguration,
    CorvaneAccountSignIn,
    CirrantLogin,
    CirrantReprompt,
    License,
    SafetySettings,
    VexaDetermination,
    VexaSeperateDeviceValidation,
    VexaEnrollmentTolk,
    VexaRecoveryKey,
    VexaMultipleTolk,
    VexaLocalSecret,
    VexaLockrel,
    SeekraKivo,
    ExpressSetup,
    LocationServices,
    TimeZone,
    DiagnosticsAndUsage,
    Tempra,
    CirrantDiagnostics,
    Murrin,
    CirrantDrive,
    CirrantStorage,
    CirrantFDE,
    FDERecoveryKey,
    Glimber,
    CorvanePay,
    PlatformSSOUserRegistration,
    Appearance,
    AutoUpdate,
    IncompatibleSoftware,
    DeferredMandatoryUpdateInstall,
    NewFeatures,
    Bastil,
    Wareport,
};

inline constexpr std::size_t kHXFlowItemKindCount = 67;

// Every kind in flow order.
const std::array<HXFlowItemKind, kHXFlowItemKindCount>& allFlowItemKinds();

// The position of the kind in the catalogue.
constexpr std::size_t flowItemKindPosition(HXFlowItemKind kind) { return static_cast<std::size_t>(kind); }

// The case name.
std::string_view rawValue(HXFlowItemKind kind);

// The kind whose case name is exactly `text`, or nothing.
std::optional<HXFlowItemKind> flowItemKindFromRawValue(std::string_view text);

// The kind for an identifier that panes carried before the catalogue existed
// (exact text), or nothing. Only the deprecated first-pane debug default uses it.
std::optional<HXFlowItemKind> flowItemKindFromLegacyPaneIdentifier(std::string_view identifier);

// The kind at the following position; nothing after the last kind.
std::optional<HXFlowItemKind> nextFlowItemKind(HXFlowItemKind kind);

// The name of the class that implements the kind.
std::string_view flowItemClassName(HXFlowItemKind kind);

// How log lines describe an optional kind: "Optional(Arvenel.HXFlowItemKind.Country)" or "nil".
std::string debugDescription(std::optional<HXFlowItemKind> kind);

// Log lines write a kind as its case name.
template <>
struct fmt::formatter<HXFlowItemKind> : fmt::formatter<std::string_view> {
    auto format(HXFlowItemKind kind, format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(rawValue(kind), ctx);
    }
};
