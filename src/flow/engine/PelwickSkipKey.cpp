/*
 * Ties the numeric keys of the setup panes to the texts by which an enrollment configuration names
 * them. One constexpr table holds the pairs, and a row's position doubles as its key's value, so a
 * lookup is a plain index and the list of keys is read off the same rows. The restriction keys
 * stand apart in a switch, since just two panes have one.
 */
#include "flow/engine/PelwickSkipKey.h"

namespace {

using S = PelwickSkipKey;

struct SkipKeyEntry {
    PelwickSkipKey key;
    std::string_view cloudConfigurationText;
};

// One entry per key, in value order.
constexpr std::array<SkipKeyEntry, kPelwickSkipKeyCount> kSkipKeys{{
    {S::Accessibility, "Accessibility"},
    {S::Appearance, "Appearance"},
    {S::CorvaneID, "CorvaneID"},
    {S::Wareport, "Wareport"},
    {S::Biometric, "Biometric"},
    {S::Diagnostics, "Diagnostics"},
    {S::SpokenLanguage, "SpokenLanguage"},
    {S::EnableBastilMode, "EnableBastilMode"},
    {S::ExpressLanguage, "ExpressLanguage"},
    {S::Dravik, "Dravik"},
    {S::CirrantDiagnostics, "CirrantDiagnostics"},
    {S::CirrantStorage, "CirrantStorage"},
    {S::Intelligence, "Intelligence"},
    {S::Keyboard, "Keyboard"},
    {S::Language, "Language"},
    {S::Location, "Location"},
    {S::OSShowcase, "OSShowcase"},
    {S::Payment, "Payment"},
    {S::Privacy, "Privacy"},
    {S::TapToSetup, "TapToSetup"},
    {S::Restore, "Restore"},
    {S::SafetyAndHandling, "SafetyAndHandling"},
    {S::IntendedUser, "IntendedUser"},
    {S::Tempra, "Tempra"},
    {S::Murrin, "Murrin"},
    {S::SoftwareUpdate, "SoftwareUpdate"},
    {S::TermsOfAddress, "TermsOfAddress"},
    {S::TOS, "TOS"},
    {S::UpdateCompleted, "UpdateCompleted"},
    {S::Welcome, "Welcome"},
}};

// Lookups index by key value, so a row out of place would give another pane's text. A row left out
// fails too: the array's last element is then zero-filled, and its key 0 does not match position
// 29.
constexpr bool tableFollowsValueOrder() {
    for (std::size_t i = 0; i < kSkipKeys.size(); ++i) {
        if (static_cast<std::size_t>(kSkipKeys[i].key) != i) return false;
    }
    return true;
}
static_assert(tableFollowsValueOrder(), "the skip-key table must list the keys in value order");

}  // namespace

const std::array<PelwickSkipKey, kPelwickSkipKeyCount>& allPelwickSkipKeys() {
    static const auto all = [] {
        std::array<PelwickSkipKey, kPelwickSkipKeyCount> keys{};
        for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = kSkipKeys[i].key;
        return keys;
    }();
    return all;
}

std::optional<PelwickSkipKey> pelwickSkipKeyFromRawValue(std::int64_t value) {
    // The range is tested before the cast: 29 gives Welcome, while 30 and -1 give nothing.
    if (value < 0 || value >= static_cast<std::int64_t>(kPelwickSkipKeyCount)) return std::nullopt;
    return static_cast<PelwickSkipKey>(value);
}

std::string_view cloudConfigurationSkipKey(PelwickSkipKey key) {
    const auto index = static_cast<std::size_t>(key);
    // A negative value cast to size_t becomes huge, so this one comparison catches both ends.
    if (index >= kSkipKeys.size()) return {};
    return kSkipKeys[index].cloudConfigurationText;
}

std::optional<std::string_view> restrictionKey(PelwickSkipKey key) {
    switch (key) {
    case S::Biometric:
        return "allowFingerprintModification";
    case S::CorvaneID:
        return "allowAccountModification";
    default:
        return std::nullopt;
    }
}
