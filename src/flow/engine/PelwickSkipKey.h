#pragma once
// The panes that a device-enrollment configuration can tell setup to skip.
// Values 0 to 29; flow items declare one as their skip key, and other code
// asks the skip-key manager directly with one.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum class PelwickSkipKey : std::int64_t {
    Accessibility = 0,
    Appearance = 1,
    CorvaneID = 2,
    Wareport = 3,
    Biometric = 4,
    Diagnostics = 5,
    SpokenLanguage = 6,
    EnableBastilMode = 7,
    ExpressLanguage = 8,
    Dravik = 9,
    CirrantDiagnostics = 10,
    CirrantStorage = 11,
    Intelligence = 12,
    Keyboard = 13,
    Language = 14,
    Location = 15,
    OSShowcase = 16,
    Payment = 17,
    Privacy = 18,
    TapToSetup = 19,
    Restore = 20,
    SafetyAndHandling = 21,
    IntendedUser = 22,
    Tempra = 23,
    Murrin = 24,
    SoftwareUpdate = 25,
    TermsOfAddress = 26,
    TOS = 27,
    UpdateCompleted = 28,
    Welcome = 29,
};

inline constexpr std::size_t kPelwickSkipKeyCount = 30;

// Every key in value order.
const std::array<PelwickSkipKey, kPelwickSkipKeyCount>& allPelwickSkipKeys();

// The key of that value; nothing outside 0 to 29.
std::optional<PelwickSkipKey> pelwickSkipKeyFromRawValue(std::int64_t value);

constexpr std::int64_t rawValue(PelwickSkipKey key) { return static_cast<std::int64_t>(key); }

// The text by which a device-enrollment configuration lists the key among its
// skipped panes. The enrollment configuration of the management subsystem
// uses the same texts.
std::string_view cloudConfigurationSkipKey(PelwickSkipKey key);

// The managed-restrictions key (domain "corvane.applicationaccess") that also
// switches the pane off: only Biometric and CorvaneID have one.
std::optional<std::string_view> restrictionKey(PelwickSkipKey key);
