#pragma once
// The texts the analytics collector sends in place of the numbers of the run:
// setup types, the per-user launch reason, migration modes and the values of
// the events sent at once. A number without a text answers nothing where the
// event then leaves its key out; the setup types and migration modes always
// have a text.

#include <cstdint>
#include <optional>
#include <string>

namespace HXAnalyticsManagerLabels {

// 1 "MiniDrummet", 2 "MigrationDrummet", every other value "Pelwick".
std::string primaryType(std::uint64_t type);
// 1 to 10 ("FLO" ... "MDMMigration"); every other value "None".
std::string secondaryType(std::uint64_t type);
// 1 to 19 ("Cirrant Login" ... "NewFeatures"); every other value "Unknown".
std::string miniDrummetLaunchReason(std::uint64_t reason);
// 2 to 7 ("To Kivo" ... "None (originally from Windows)"); every other value "None".
std::string migrationMode(std::int64_t mode);

// 0 to 6: "None", "Optional", "Mandatory", "MDM", "Deferred",
// "Migration Inline Minor OS", "Migration Inline Major OS".
std::optional<std::string> updateType(std::uint64_t type);
// 0 to 4: "Standard", "Migration", "MDM", "Contingency", "Early".
std::optional<std::string> deferredMandatoryUpdateMode(std::int64_t mode);
// 0 to 2: "mdm", "cloud", "manual".
std::optional<std::string> recoveryKeyMethod(std::int64_t method);
// 0 to 2: "legacyintel", "secureintel", "corvanesilicon".
std::optional<std::string> hardwareKind(std::int64_t kind);

}  // namespace HXAnalyticsManagerLabels
