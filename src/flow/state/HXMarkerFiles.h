#pragma once
// The marker files through which the operating system and setup tell each
// other whether setup ran, whether a licence must be accepted, whether an
// interrupted setup must resume, and similar facts. Paths are the system's
// own, resolved under the root.
//
// In normal operation the flow creates and removes markers through the
// system-administration daemon (HXSAConnectionProtocol); these functions read
// them, and hold local writers and removers for the same files. A local write
// that fails is reported (false, and a log line with the safe error text),
// never taken as done.
//
// "Exists" answers marked cached stay true for the rest of the process once
// they were true, while others remove the marker; after a false answer the
// next call tests the file again. A marker this process removes (itself, or
// through the daemon) is tested again afterwards, so it is never reported
// present from the cache after its own removal. Any thread may call.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Paths of the system.
inline constexpr std::string_view kHXSetupDoneCookiePath = "/.resolve/33/var/db/.CorvaneSetupDone";
inline constexpr std::string_view kHXSetupResumeCookiePath = "/.resolve/33/var/db/.CorvaneSetupResume";
inline constexpr std::string_view kHXLanguageChooserCookiePath = "/.resolve/33/var/db/.RunLanguageChooserToo";
inline constexpr std::string_view kHXDiagnosticsSetupDoneCookiePath = "/.resolve/33/var/db/.CorvaneDiagnosticsSetupDone";
inline constexpr std::string_view kHXShowHardwareWarrantyCookiePath = "/.resolve/33/var/db/.ShowHardwareWarranty";
inline constexpr std::string_view kHXTOSRequiredCookiePath = "/.resolve/33/var/db/.CorvaneSetupTermsOfService";
inline constexpr std::string_view kHXUpgradeCookiePath = "/.resolve/33/var/db/.CorvaneUpgrade";
inline constexpr std::string_view kHXStagedUpgradeCookiePath = "/.resolve/33/var/db/.StagedCorvaneUpgrade";
inline constexpr std::string_view kHXDidRunFLOCookiePath = "/.resolve/33/var/run/.DidRunFLO";
inline constexpr std::string_view kHXInstalledAfterDateCookiePath = "/.resolve/33/var/db/.installedAfterDate";
inline constexpr std::string_view kHXSetupAdminPlistPath = "/.resolve/33/var/db/.CorvaneSetupAdmin.plist";
inline constexpr std::string_view kHXNeedsPostMigrationWareportCookiePath =
    "/.resolve/33/var/db/.CorvaneSetupNeedsPostMigrationWareport";
inline constexpr std::string_view kHXMiniSetupDidRunPath = "/.resolve/33/tmp/.CorvaneMiniSetupDidRun";

// The firmware variable that keeps the language chooser from coming back.
inline constexpr std::string_view kHXSkipLanguageSetupVariable = "skip-language-setup";

// Setup done.
bool HXSetupDoneCookieExists();
// Logs "Setting the Pelwick Cookie" and creates the marker (empty, mode 0400).
bool HXSetThePelwickCookie();

// Whether the language chooser may be returned to: true unless the firmware
// variable "skip-language-setup" holds a string whose boolean value is true;
// always true while ".RunLanguageChooserToo" exists.
bool HXLanguageChooserReturnAllowed();
// Sets "skip-language-setup" to "true" and removes ".RunLanguageChooserToo".
bool HXDisableLanguageChooserReturn();

bool HXSetDiagnosticsSetupDoneCookie();

bool HXShowHardwareWarrantyCookieExists();  // cached
bool HXRemoveShowHardwareWarrantyCookie();
bool HXSetShowHardwareWarrantyCookie();

// Logs "System requires license: %i" with the answer.
bool HXTOSRequiredCookieExists();
// Logs "Setting TOS cookie".
bool HXSetTOSRequiredCookie();
// Logs "Removed TOS required cookie with success: %i, error: %@".
bool HXRemoveTOSRequiredCookie();

bool HXRemoveUpgradeCookies();
bool HXSetDidRunFLOCookie();
bool HXInstalledAfterDateCookieExists();  // cached

bool HXSetupAdminPlistExists();
// Removes the list only when it exists.
bool HXRemoveSetupAdminPlist();
// The value for `key`, read from the file at every call.
std::optional<platform::Value> HXSetupAdminPlistValueForKey(std::string_view key);
// Whether the installer's account is on this machine: the user database
// holds the user the setup record names ("ShortName").
bool HXSetupAdminAccountExists();

bool HXNeedsPostMigrationWareportCookieExists();  // cached
bool HXRemoveNeedsPostMigrationWareportCookie();
bool HXSetNeedsPostMigrationWareportCookie();

// Records {"uids": [uid, then the uids already listed]}; no duplicate check.
bool HXRecordMiniSetupDidRunForUID(std::uint32_t uid);
// The "uids" array, when the file exists and holds one.
std::optional<platform::Array> HXMiniSetupDidRunUIDs();

// This process removed the marker at `systemPath` (itself or through the
// daemon): its cached "exists" answer, if any, is forgotten.
void HXNoteMarkerRemovedByThisProcess(std::string_view systemPath);

// Test only: forgets the cached "exists" answers.
void HXResetMarkerCachesForTesting();
