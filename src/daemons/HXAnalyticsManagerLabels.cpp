/*
 * Turns numeric codes into the texts of the analytics events by indexing constant tables, each
 * read with the code of its first entry. Unsigned codes pass through signedOrNone first, then
 * lookUp checks the range and copies the text out; signed codes go to lookUp directly. The first
 * four functions put a fixed text in place of a miss, while the last four hand the empty optional
 * on. A table's order is its numbering, so a text inserted in the middle renumbers those behind
 * it.
 */
#include "daemons/HXAnalyticsManagerLabels.h"

#include <array>
#include <limits>
#include <span>
#include <string_view>

namespace HXAnalyticsManagerLabels {
namespace {

// The text of `value` in a table that starts at `first`; nothing outside it.
std::optional<std::string> lookUp(std::span<const std::string_view> table, std::int64_t first, std::int64_t value) {
    // The lower bound is tested first, so the subtraction cannot go below zero. With first 2 and
    // six entries, 7 gives index 5, the last one, while 8 gives 6 and is refused.
    if (value < first || value - first >= static_cast<std::int64_t>(table.size())) return std::nullopt;
    return std::string(table[static_cast<std::size_t>(value - first)]);
}

// Unsigned words beyond the signed range have no text in any table.
std::int64_t signedOrNone(std::uint64_t value) {
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // -1 lies below each first code in use (0, 1 and 2), so lookUp finds nothing for it. A table
    // starting at a negative code would break this.
    return value > kLargest ? -1 : static_cast<std::int64_t>(value);
}

constexpr std::array<std::string_view, 2> kPrimaryTypes = {"MiniDrummet", "MigrationDrummet"};

constexpr std::array<std::string_view, 10> kSecondaryTypes = {
    "FLO", "ResumeDrummet", "UserlandMigration", "ResumeAfterUpdate", "ResumeAfterMandatoryUpdate",
    "ForceMDMEnrollment", "DeferredMandatoryUpdate", "LicenseFallback", "ResumePostUserSessionChange",
    "MDMMigration"};

constexpr std::array<std::string_view, 19> kLaunchReasons = {
    "Cirrant Login", "Cirrant Drive", "Cirrant Storage Services", "Incompatible Software", "Diagnostics & Usage",
    "Cirrant Diagnostics", "Murrin", "Glimber", "Corvane Pay", "Tetherlock", "Recovery Key Repair",
    "Post User Session Change", "New User", "Wareport", "Bastil", "Intelligence", "AutoUpdate", "Dravik",
    "NewFeatures"};

constexpr std::array<std::string_view, 6> kMigrationModes = {
    "To Kivo", "From Kivo", "From Windows", "From Fonira", "None (originally from Kivo)",
    "None (originally from Windows)"};

// Starts at code 0, so 0 gives the text "None", while 7 gives an empty optional.
constexpr std::array<std::string_view, 7> kUpdateTypes = {
    "None", "Optional", "Mandatory", "MDM", "Deferred", "Migration Inline Minor OS", "Migration Inline Major OS"};

constexpr std::array<std::string_view, 5> kDeferredModes = {"Standard", "Migration", "MDM", "Contingency", "Early"};

constexpr std::array<std::string_view, 3> kRecoveryKeyMethods = {"mdm", "cloud", "manual"};

constexpr std::array<std::string_view, 3> kHardwareKinds = {"legacyintel", "secureintel", "corvanesilicon"};

}  // namespace

std::string primaryType(std::uint64_t type) {
    return lookUp(kPrimaryTypes, 1, signedOrNone(type)).value_or("Pelwick");
}

std::string secondaryType(std::uint64_t type) {
    return lookUp(kSecondaryTypes, 1, signedOrNone(type)).value_or("None");
}

std::string miniDrummetLaunchReason(std::uint64_t reason) {
    return lookUp(kLaunchReasons, 1, signedOrNone(reason)).value_or("Unknown");
}

// Modes 0 and 1 lie below the table's start and read as "None", just like 8.
std::string migrationMode(std::int64_t mode) { return lookUp(kMigrationModes, 2, mode).value_or("None"); }

std::optional<std::string> updateType(std::uint64_t type) { return lookUp(kUpdateTypes, 0, signedOrNone(type)); }

std::optional<std::string> deferredMandatoryUpdateMode(std::int64_t mode) { return lookUp(kDeferredModes, 0, mode); }

std::optional<std::string> recoveryKeyMethod(std::int64_t method) { return lookUp(kRecoveryKeyMethods, 0, method); }

std::optional<std::string> hardwareKind(std::int64_t kind) { return lookUp(kHardwareKinds, 0, kind); }

}  // namespace HXAnalyticsManagerLabels
