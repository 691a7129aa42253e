#pragma once
// The resume record ".CorvaneSetupResume": why setup resumes after a restart
// or an update, and what the interrupted migration was. A property-list
// dictionary of
//   "reason"          "SystemUpdated", "SystemForceUpdated" or "MigrationCompleted"
//   "OriginatingApp"  "Shiftwell" (the separate migration application) or "Arvenel"
//   "MigrationMode"   unsigned number
//   "AccentColor"     integer, present only when a colour was recorded
// A record that is missing or not a dictionary yields nothing for every field.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Writes the record atomically, with the recorded accent colour when there is one.
bool HXWriteSetupResumeCookie(std::string_view reason, std::string_view originatingApp, std::uint64_t migrationMode);
// Records the accent colour for the next record written by this process.
void HXSetSetupResumeAccentColor(std::int64_t accentColor);

std::optional<std::string> HXSetupResumeCookieReason();
std::optional<std::string> HXSetupResumeCookieOriginatingApp();
std::optional<std::uint64_t> HXSetupResumeCookieMigrationMode();
std::optional<std::int64_t> HXSetupResumeCookieAccentColor();

bool HXSetupResumeCookieExists();
bool HXRemoveSetupResumeCookie();

// Test only: forgets the recorded accent colour.
void HXResetSetupResumeAccentColorForTesting();
