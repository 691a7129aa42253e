/*
 * Saves and reads back a small dictionary in a marker file that tells a later run why and how to
 * resume setup. Each reader loads the file anew, so answers follow what is on disk. The accent
 * colour is held in process memory and reaches the file only if it is set before
 * HXWriteSetupResumeCookie() runs.
 */
#include "flow/state/HXSetupResumeCookie.h"

#include "flow/state/HXMarkerFile.h"
#include "flow/state/HXMarkerFiles.h"

#include <atomic>
#include <limits>

namespace {

constexpr HXMarkerFile kResume{kHXSetupResumeCookiePath};

// The largest signed 64-bit value means that no colour was recorded.
constexpr std::int64_t kNoAccentColor = std::numeric_limits<std::int64_t>::max();
// Atomic, so the colour may be set on one thread while another writes the cookie.
std::atomic<std::int64_t> recordedAccentColor{kNoAccentColor};

// The result points into record, which must outlive it; callers therefore keep the record in a
// local variable.
const platform::Value* field(const std::optional<platform::Value>& record, std::string_view key) {
    return record ? record->find(key) : nullptr;
}

// A missing file, a missing key and a value of another type all give nullopt.
std::optional<std::string> stringField(std::string_view key) {
    const auto record = kResume.readDictionary();
    const platform::Value* value = field(record, key);
    if (!value || !value->stringValue()) return std::nullopt;
    return *value->stringValue();
}

std::optional<std::int64_t> integerField(std::string_view key) {
    const auto record = kResume.readDictionary();
    const platform::Value* value = field(record, key);
    if (!value) return std::nullopt;
    return value->integerValue();
}

}  // namespace

bool HXWriteSetupResumeCookie(std::string_view reason, std::string_view originatingApp, std::uint64_t migrationMode) {
    platform::Value record = platform::Value::dictionary({
        {"reason", platform::Value(reason)},
        {"OriginatingApp", platform::Value(originatingApp)},
        {"MigrationMode", platform::Value(migrationMode)},
    });
    // Loaded once, so the value tested is the value written. Without a colour the key is left out
    // and its reader gives nullopt.
    if (const auto accentColor = recordedAccentColor.load(); accentColor != kNoAccentColor) {
        record["AccentColor"] = platform::Value(accentColor);
    }
    return kResume.writePropertyList(record);
}

void HXSetSetupResumeAccentColor(std::int64_t accentColor) { recordedAccentColor = accentColor; }

std::optional<std::string> HXSetupResumeCookieReason() { return stringField("reason"); }
std::optional<std::string> HXSetupResumeCookieOriginatingApp() { return stringField("OriginatingApp"); }

std::optional<std::uint64_t> HXSetupResumeCookieMigrationMode() {
    const auto mode = integerField("MigrationMode");
    // A negative number, such as -1, is refused, because the cast would turn it into a huge mode.
    if (!mode || *mode < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*mode);
}

std::optional<std::int64_t> HXSetupResumeCookieAccentColor() { return integerField("AccentColor"); }

bool HXSetupResumeCookieExists() { return kResume.exists(); }
bool HXRemoveSetupResumeCookie() { return kResume.remove(); }

void HXResetSetupResumeAccentColorForTesting() { recordedAccentColor = kNoAccentColor; }
