/*
 * Binds each marker path to a marker object and offers the questions and changes setup needs as
 * free functions. Most go straight to the file; three existence questions remember a positive
 * answer in an atomic flag shared by all threads. Removing one of those markers must clear its
 * flag, which the local removers do themselves and other removal paths do by reporting the system
 * path. Setting a marker touches no flag, since a negative answer is never kept.
 */
#include "flow/state/HXMarkerFiles.h"

#include "app/panes/HXLogManager.h"
#include "flow/state/HXMarkerFile.h"
#include "platform/directory/UserDatabase.h"
#include "platform/firmware/FirmwareVariables.h"
#include "platform/fs/PropertyListFile.h"

#include <atomic>
#include <cctype>

namespace {

// These objects hold only a view of a path constant, so they are ready at compile time and touch
// no file until used.
constexpr HXMarkerFile kSetupDone{kHXSetupDoneCookiePath};
constexpr HXMarkerFile kLanguageChooser{kHXLanguageChooserCookiePath};
constexpr HXMarkerFile kDiagnosticsDone{kHXDiagnosticsSetupDoneCookiePath};
constexpr HXMarkerFile kHardwareWarranty{kHXShowHardwareWarrantyCookiePath};
constexpr HXMarkerFile kTOSRequired{kHXTOSRequiredCookiePath};
constexpr HXMarkerFile kUpgrade{kHXUpgradeCookiePath};
constexpr HXMarkerFile kStagedUpgrade{kHXStagedUpgradeCookiePath};
constexpr HXMarkerFile kDidRunFLO{kHXDidRunFLOCookiePath};
constexpr HXMarkerFile kInstalledAfterDate{kHXInstalledAfterDateCookiePath};
constexpr HXMarkerFile kSetupAdmin{kHXSetupAdminPlistPath};
constexpr HXMarkerFile kPostMigrationWareport{kHXNeedsPostMigrationWareportCookiePath};
constexpr HXMarkerFile kMiniSetupDidRun{kHXMiniSetupDidRunPath};

// Positive answers kept for the process; a race costs at most one more file test.
std::atomic<bool> hardwareWarrantySeen{false};
std::atomic<bool> installedAfterDateSeen{false};
std::atomic<bool> postMigrationWareportSeen{false};

// Only a true answer is stored. A marker that appears later is therefore found by the next call,
// while one already seen costs no further file test.
bool cachedExists(const HXMarkerFile& marker, std::atomic<bool>& seen) {
    if (seen.load()) return true;
    const bool exists = marker.exists();
    if (exists) seen.store(true);
    return exists;
}

// The cached answer of the marker at a system path; nullptr for an uncached marker.
std::atomic<bool>* cacheOf(std::string_view systemPath) {
    if (systemPath == kHXShowHardwareWarrantyCookiePath) return &hardwareWarrantySeen;
    if (systemPath == kHXInstalledAfterDateCookiePath) return &installedAfterDateSeen;
    if (systemPath == kHXNeedsPostMigrationWareportCookiePath) return &postMigrationWareportSeen;
    return nullptr;
}

bool removeAndForget(const HXMarkerFile& marker) {
    const bool gone = marker.remove();
    // The flag is cleared only once the file is gone. After a failed removal the marker may still
    // be there, so the remembered answer stays.
    if (gone) HXNoteMarkerRemovedByThisProcess(marker.systemPath());
    return gone;
}

// The boolean value of a text as the platform's strings give it: leading
// white space, a sign and zeros skipped, then Y, y, T, t or a digit 1 to 9 is true.
bool textBoolValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // At most one sign is skipped: "-007" reaches the 7 and is true, "00" runs out of characters
    // and is false, and "--1" stops at the second sign and is false.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace

bool HXSetupDoneCookieExists() { return kSetupDone.exists(); }

bool HXSetThePelwickCookie() {
    HXLog("Setting the Pelwick Cookie");
    return kSetupDone.create();
}

bool HXLanguageChooserReturnAllowed() {
    bool allowed = true;
    if (auto value = platform::FirmwareVariables::value(kHXSkipLanguageSetupVariable)) {
        allowed = !textBoolValue(*value);
    }
    // The marker file overrides the firmware variable and is tested only when the variable forbids
    // the return. With the variable at "true" and no file the answer is false; with the file
    // present it is true.
    return allowed || kLanguageChooser.exists();
}

bool HXDisableLanguageChooserReturn() {
    platform::Error error;
    const bool set = platform::FirmwareVariables::setValue(kHXSkipLanguageSetupVariable, "true", &error);
    if (!set) {
        HXLog(fmt::format("Failed to set firmware variable {}: {}", kHXSkipLanguageSetupVariable,
                          HXSafeErrorString(&error)));
    }
    // The file is removed even if setting the variable failed, because a file left behind would by
    // itself allow the return. The result is true only if both steps worked.
    const bool removed = kLanguageChooser.remove();
    return set && removed;
}

bool HXSetDiagnosticsSetupDoneCookie() { return kDiagnosticsDone.create(); }

bool HXShowHardwareWarrantyCookieExists() { return cachedExists(kHardwareWarranty, hardwareWarrantySeen); }
bool HXRemoveShowHardwareWarrantyCookie() { return removeAndForget(kHardwareWarranty); }
bool HXSetShowHardwareWarrantyCookie() { return kHardwareWarranty.create(); }

bool HXTOSRequiredCookieExists() {
    const bool exists = kTOSRequired.exists();
    HXLog(fmt::format("System requires license: {}", exists ? 1 : 0));
    return exists;
}

bool HXSetTOSRequiredCookie() {
    HXLog("Setting TOS cookie");
    return kTOSRequired.create();
}

bool HXRemoveTOSRequiredCookie() {
    platform::Error error;
    const bool gone = kTOSRequired.remove(&error);
    // An empty domain means the removal reported no error. This differs from the returned answer:
    // for a cookie that was not there, the log shows success 0 with the error, yet the function
    // returns true.
    const bool failed = !error.domain.empty();
    HXLog(fmt::format("Removed TOS required cookie with success: {}, error: {}", failed ? 0 : 1,
                      HXSafeErrorString(failed ? &error : nullptr)));
    return gone;
}

bool HXRemoveUpgradeCookies() {
    // Both results are stored before they are combined; joining the calls directly with && would
    // skip the staged marker whenever the first removal failed.
    const bool upgrade = kUpgrade.remove();
    const bool staged = kStagedUpgrade.remove();
    return upgrade && staged;
}

bool HXSetDidRunFLOCookie() { return kDidRunFLO.create(); }

bool HXInstalledAfterDateCookieExists() { return cachedExists(kInstalledAfterDate, installedAfterDateSeen); }

bool HXSetupAdminPlistExists() { return kSetupAdmin.exists(); }

bool HXRemoveSetupAdminPlist() {
    if (!kSetupAdmin.exists()) return true;
    return kSetupAdmin.remove();
}

std::optional<platform::Value> HXSetupAdminPlistValueForKey(std::string_view key) {
    const auto list = kSetupAdmin.readDictionary();
    if (!list) return std::nullopt;
    const platform::Value* value = list->find(key);
    if (!value) return std::nullopt;
    // The found value lies inside the local list, so it is returned as a copy that outlives it.
    return *value;
}

bool HXSetupAdminAccountExists() {
    const auto shortName = HXSetupAdminPlistValueForKey("ShortName");
    // A missing file, a missing key and a value that is not a string all leave the name null,
    // which gives false without asking the user database.
    const auto* name = shortName ? shortName->stringValue() : nullptr;
    return name && platform::directory::UserDatabase::userWithShortName(*name).has_value();
}

bool HXNeedsPostMigrationWareportCookieExists() {
    return cachedExists(kPostMigrationWareport, postMigrationWareportSeen);
}
bool HXRemoveNeedsPostMigrationWareportCookie() { return removeAndForget(kPostMigrationWareport); }
bool HXSetNeedsPostMigrationWareportCookie() { return kPostMigrationWareport.create(); }

bool HXRecordMiniSetupDidRunForUID(std::uint32_t uid) {
    platform::Array uids{platform::Value(uid)};
    // The old list must be read before the write below replaces the file. With 501 and 502 listed,
    // recording 503 gives 503, 501, 502; recording 503 again puts a second 503 in front. Without a
    // readable list, the new uid stands alone.
    if (auto listed = HXMiniSetupDidRunUIDs()) uids.insert(uids.end(), listed->begin(), listed->end());
    return kMiniSetupDidRun.writePropertyList(platform::Value::dictionary({{"uids", platform::Value(std::move(uids))}}));
}

std::optional<platform::Array> HXMiniSetupDidRunUIDs() {
    const auto record = kMiniSetupDidRun.readDictionary();
    if (!record) return std::nullopt;
    const platform::Value* uids = record->find("uids");
    // An entry of another type counts as no list, so callers can tell this from an empty array,
    // which is returned as such.
    if (!uids || !uids->arrayValue()) return std::nullopt;
    return *uids->arrayValue();
}

void HXNoteMarkerRemovedByThisProcess(std::string_view systemPath) {
    // A path without a flag is ignored, so a caller may report any marker it removed without
    // knowing which ones are cached.
    if (auto* seen = cacheOf(systemPath)) seen->store(false);
}

void HXResetMarkerCachesForTesting() {
    hardwareWarrantySeen = false;
    installedAfterDateSeen = false;
    postMigrationWareportSeen = false;
}
