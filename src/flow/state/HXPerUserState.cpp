/*
 * Keeps one user's setup record in memory and moves it between three forms: the Fields struct, a
 * dictionary, and the user's preference domain. The table kKeys drives each conversion: it ties a
 * key to a field, and std::visit picks the code for that field's type. Loading from a dictionary
 * merges into the record, while loading from preferences replaces the stored fields. Changes made
 * through the record stay in memory until writeToDefaults() runs. The static typed accessors at
 * the end go straight to the domain and do not touch the record.
 */
#include "flow/state/HXPerUserState.h"

#include "app/panes/HXLogManager.h"
#include "platform/build/BuildInfo.h"
#include "platform/fs/ProgramUser.h"
#include "platform/fs/Root.h"
#include "platform/prefs/Preferences.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <variant>

namespace {

using Fields = HXPerUserState::Fields;
using Member = std::variant<std::optional<std::string> Fields::*, bool Fields::*, std::optional<platform::Date> Fields::*,
                            std::optional<platform::Array> Fields::*, std::optional<platform::Dictionary> Fields::*,
                            std::uint64_t Fields::*>;

// One row of the table that the load and store loops walk. The key text is what gets stored and
// exchanged, so changing it cuts the field off from values saved under the old key; the field's
// own name may differ freely. The array size must match the number of rows, because a missing row
// would leave an entry with an empty key and a null member pointer.
struct KeyEntry {
    std::string_view key;
    // The alternative held here selects the lambda in each std::visit. A new field type needs a
    // new alternative, and each visitor must then accept it or the code does not compile.
    Member member;
    bool stored;              // written to and read from the preference domain
    bool alwaysInDictionary;  // in every dictionary form, even when false or 0
};

// The 50 keys of the dictionary form, in its order.
const std::array<KeyEntry, 50> kKeys{{
    {"PreviousSystemVersion", &Fields::previousSystemVersion, true, false},
    {"PreviousBuildVersion", &Fields::previousBuildVersion, true, false},
    {"LastSeenDrummetBuildVersion", &Fields::lastSeenDrummetBuildVersion, true, false},
    {"InitialAccountOnKivo", &Fields::isInitialAccountOnKivo, true, false},
    {"InitialSetupBuildVersion", &Fields::initialSetupBuildVersion, true, false},
    {"InitialSetupProductVersion", &Fields::initialSetupProductVersion, true, false},
    {"InitialAccountSetupDate", &Fields::initialAccountSetupDate, true, false},
    {"DidSeeCloudSetup", &Fields::didSeeCloudSetup, true, false},
    {"DidSeeGlimberSetup", &Fields::didSeeGlimberSetup, true, false},
    {"DidSeeAccessibility", &Fields::didSeeAccessibility, true, false},
    {"DidSeeWareport", &Fields::didSeeWareport, true, false},
    {"DidSeeCorvanePaySetup", &Fields::didSeeCorvanePaySetup, true, false},
    {"DidSeeMurrinSetup", &Fields::didSeeMurrinSetup, true, false},
    {"DidSeePrivacy", &Fields::didSeePrivacy, true, false},
    {"DidSeeTempra", &Fields::didSeeTempra, true, false},
    {"SkipTempra", &Fields::skipTempra, false, false},
    {"SkipAccessibility", &Fields::skipAccessibility, false, false},
    {"DidSeeAppearanceSetup", &Fields::didSeeAppearance, true, false},
    {"DidSeeTetherlock", &Fields::didSeeTetherlock, true, false},
    {"SkipAppearance", &Fields::skipAppearance, false, false},
    {"SkipExpressLanguage", &Fields::skipExpressLanguage, false, false},
    {"SkipPreferredLanguage", &Fields::skipPreferredLanguage, false, false},
    {"SkipSpokenLanguage", &Fields::skipSpokenLanguage, false, false},
    {"SkipKeyboards", &Fields::skipKeyboards, false, false},
    {"LastPrivacyBundleVersion", &Fields::lastPrivacyBundleVersion, true, false},
    {"LastSeenCloudProductVersion", &Fields::lastSeenCloudProductVersion, true, false},
    {"LastSeenDiagnosticsProductVersion", &Fields::lastSeenDiagnosticsProductVersion, true, false},
    {"LastSeenMurrinProductVersion", &Fields::lastSeenMurrinProductVersion, true, false},
    {"LastSeenIntelligenceProductVersion", &Fields::lastSeenIntelligenceProductVersion, true, false},
    {"DidSeeNewFeaturesProductVersion", &Fields::lastSeenNewFeaturesProductVersion, true, false},
    {"LastSeenAgeRangeSelectionProductVersion", &Fields::lastSeenAgeRangeSelectionProductVersion, true, false},
    {"DidSeeSyncSetup", &Fields::didSeeSyncSetup, true, false},
    {"DidSeeSyncSetup2", &Fields::didSeeSyncSetup2, true, false},
    {"DidSeeCirrantLoginForStorageServices", &Fields::didSeeCirrantLoginForStorageServices, true, false},
    {"LastSeenSyncProductVersion", &Fields::lastSeenSyncProductVersion, true, false},
    {"LastSeenCirrantStorageServicesProductVersion", &Fields::lastSeenStorageServicesProductVersion, true, false},
    {"LastLaunchedMiniDrummetForStorageServicesVersion", &Fields::lastLaunchedMiniDrummetForStorageServicesVersion,
     true, false},
    {"lastSeenFDERecoveryFlow", &Fields::lastSeenFDERecoveryFlow, true, false},
    {"selectedFDEEscrowType", &Fields::FDEEscrowType, true, false},
    {"LastPreLoginTasksPerformedBuild", &Fields::lastPreLoginTasksPerformedBuild, true, false},
    {"LastPreLoginTasksPerformedVersion", &Fields::lastPreLoginTasksPerformedVersion, true, false},
    {"SkipFirstLoginOptimization", &Fields::skipFirstLoginOptimization, true, false},
    {"SkipExpressSettingsUpdating", &Fields::skipExpressSettingsUpdating, true, false},
    {"FDELGVOLUUIDs", &Fields::FDEUpsellStorageLogicalVolumeUUIDs, true, false},
    {"DidSeeTermsOfAddress", &Fields::didSeeTermsOfAddress, true, false},
    {"DidSeeBastilMode", &Fields::didSeeBastilMode, true, false},
    {"MiniDrummetLaunchReason", &Fields::miniDrummetLaunchReason, true, true},
    {"MiniDrummetLaunchedPostMigration", &Fields::miniDrummetLaunchedPostMigration, true, true},
    {"MiniDrummetShouldLaunchToResumeSetup", &Fields::miniDrummetShouldLaunchToResumeSetup, true, true},
    {"MiniDrummetSetupValues", &Fields::miniDrummetSetupValues, true, false},
}};

// Joins several lambdas into one callable whose overloads are chosen by argument type. An exact,
// non-generic lambda wins over a generic one, so an "auto member" branch receives just the types
// that the other branches do not name.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets Overloaded{...} deduce its base types from the lambdas, whose types cannot be written out.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Makes a new Preferences object for each call, always with the same domain, user and host, so
// that the record and the typed accessors address the same keys.
platform::Preferences domain() {
    return platform::Preferences(HXPerUserState::kPreferenceDomain, platform::PrefUser::Current,
                                 platform::PrefHost::Any);
}

// Converts a stored number for an unsigned field. An integer is tried first and converted by the
// language's modulo rule. A real loses its fraction, so 2.7 gives 2; a negative real, NaN or a
// value that is no number gives nothing, and the caller decides what that means.
std::optional<std::uint64_t> unsignedValue(const platform::Value& value) {
    if (auto integer = value.integerValue()) return static_cast<std::uint64_t>(*integer);
    if (auto real = value.realValue(); real && *real >= 0) return static_cast<std::uint64_t>(*real);
    return std::nullopt;
}

// The uid the program believes it runs as: a sandbox may set it.
uid_t programUID() { return platform::fs::programUserID(); }

// The second uid, besides 0, for which currentPerUserState() does not load preferences.
constexpr uid_t kSetupUserUID = 248;

// A function-local static is constructed on first call, even if that call comes from another
// file's static initialiser. This mutex guards the pointer to the shared record; the fields have
// their own mutex inside the record.
std::mutex& currentMutex() {
    static std::mutex mutex;
    return mutex;
}

// Owns the shared record. Hold currentMutex() while using the returned pointer.
std::unique_ptr<HXPerUserState>& currentStorage() {
    static std::unique_ptr<HXPerUserState> current;
    return current;
}

// How a log line shows a date: "2001-01-01 00:00:00 +0000".
std::string describeDate(const platform::Date& date) {
    // Worked through: "2001-01-01T00:00:00Z" first gets a space for the T, then " +0000" for the
    // final Z. Text without those characters passes unchanged.
    std::string text = date.iso8601();
    if (auto t = text.find('T'); t != std::string::npos) text[t] = ' ';
    // The empty test must come first, since back() on an empty string is undefined.
    if (!text.empty() && text.back() == 'Z') text.replace(text.size() - 1, 1, " +0000");
    return text;
}

}  // namespace

// The lock is held through creation and loading, so threads that race on the first call get the
// same record and none sees it before its preferences are loaded. Loading takes the record's own
// lock inside this one; code holding a record's lock must therefore not call this method, or the
// two could deadlock.
HXPerUserState& HXPerUserState::currentPerUserState() {
    std::lock_guard lock(currentMutex());
    auto& current = currentStorage();
    if (!current) {
        current = std::make_unique<HXPerUserState>();
        const uid_t uid = programUID();
        // For the two excluded uids the record starts with default fields and gets its content
        // from setters or loadFromDictionary().
        if (uid != 0 && uid != kSetupUserUID) current->loadFromUserDefaults();
    }
    return *current;
}

// Destroys the record under the lock that also guards its creation.
void HXPerUserState::resetCurrentPerUserStateForTesting() {
    std::lock_guard lock(currentMutex());
    currentStorage().reset();
}

// The fields start at their defaults, so a key missing from the dictionary leaves the default, and
// a value that is not a dictionary gives a wholly default record.
HXPerUserState::HXPerUserState(const platform::Value& dictionary) { loadFromDictionary(dictionary); }

// One lock covers the whole copy, so the fields belong to the same moment. Callers then work on
// the copy without holding up other threads.
HXPerUserState::Fields HXPerUserState::snapshot() const {
    std::lock_guard lock(mutex_);
    return fields_;
}

// Builds the form that loadFromDictionary() reads back. Leaving out a key means "no statement" to
// the receiver, not "clear this field".
platform::Value HXPerUserState::dictionaryRepresentation() const {
    const Fields fields = snapshot();
    platform::Dictionary dictionary;
    for (const KeyEntry& entry : kKeys) {
        std::visit(Overloaded{
                       [&](bool Fields::*flag) {
                           // A false didSeePrivacy adds no key, but a false
                           // miniDrummetLaunchedPostMigration is written as false, so the receiver
                           // can go from true back to false.
                           if (fields.*flag || entry.alwaysInDictionary) dictionary[std::string(entry.key)] = fields.*flag;
                       },
                       [&](std::uint64_t Fields::*number) {
                           // A launch reason of 0 is still written, because its row sets
                           // alwaysInDictionary; a number whose row does not set it would be left
                           // out at 0.
                           if (fields.*number != 0 || entry.alwaysInDictionary) {
                               dictionary[std::string(entry.key)] = platform::Value(fields.*number);
                           }
                       },
                       [&](auto member) {
                           // Takes the string, date, array and dictionary fields. The test is for
                           // presence, not content, so an empty string is written too.
                           if (const auto& object = fields.*member) dictionary[std::string(entry.key)] = platform::Value(*object);
                       },
                   },
                   entry.member);
    }
    return platform::Value(std::move(dictionary));
}

// Holds the lock for the whole merge, so a concurrent snapshot() sees either none or all of the
// dictionary's changes.
void HXPerUserState::loadFromDictionary(const std::optional<platform::Value>& dictionary) {
    // Returns before anything is changed, so absent or unsuitable input keeps the record intact.
    if (!dictionary || !dictionary->isDictionary()) return;
    std::lock_guard lock(mutex_);
    for (const KeyEntry& entry : kKeys) {
        const platform::Value* value = dictionary->find(entry.key);
        if (!value) continue;
        // A flag takes whatever truthValue() answers. The other kinds are assigned only when the
        // conversion yields a value, so a date under a string key, for example, does not erase the
        // string.
        std::visit(Overloaded{
                       [&](bool Fields::*flag) { fields_.*flag = value->truthValue(); },
                       [&](std::uint64_t Fields::*number) {
                           if (auto n = unsignedValue(*value)) fields_.*number = *n;
                       },
                       [&](std::optional<std::string> Fields::*text) {
                           if (auto s = value->stringValue()) fields_.*text = *s;
                       },
                       [&](std::optional<platform::Date> Fields::*date) {
                           if (auto d = value->dateValue()) fields_.*date = *d;
                       },
                       [&](std::optional<platform::Array> Fields::*array) {
                           if (auto a = value->arrayValue()) fields_.*array = *a;
                       },
                       [&](std::optional<platform::Dictionary> Fields::*dict) {
                           if (auto d = value->dictionaryValue()) fields_.*dict = *d;
                       },
                   },
                   entry.member);
    }
}

// Works from a snapshot, so the record's lock is not held while preferences are written. Unlike
// the dictionary form, it writes false flags and a 0 number, which lets a lowered flag replace a
// stored true.
bool HXPerUserState::writeToDefaults() const {
    const Fields fields = snapshot();
    auto preferences = domain();
    for (const KeyEntry& entry : kKeys) {
        // Passes over the seven skip flags that travel in the dictionary but are not kept in
        // preferences.
        if (!entry.stored) continue;
        std::visit(Overloaded{
                       [&](bool Fields::*flag) { preferences.set(entry.key, fields.*flag); },
                       [&](std::uint64_t Fields::*number) { preferences.set(entry.key, platform::Value(fields.*number)); },
                       // An absent object leaves the stored value as it was.
                       [&](auto member) {
                           if (const auto& object = fields.*member) preferences.set(entry.key, platform::Value(*object));
                       },
                   },
                   entry.member);
    }
    HXLog("Writing per-user state");
    platform::Error error;
    // The values set above are pending until this call, so its result decides success. A failure
    // leaves the record in memory unchanged, and the caller may try again.
    const bool written = preferences.synchronize(&error);
    if (!written) HXLog(fmt::format("Failed to write per-user state: {}", HXSafeErrorString(&error)));
    return written;
}

// Here a missing key does reset its field: flags become false, the number 0 and the other kinds
// absent. That is the opposite of loadFromDictionary(), which keeps the old value.
void HXPerUserState::loadFromUserDefaults() {
    auto preferences = domain();
    // The result is not checked; the reads below go ahead either way.
    preferences.synchronize();
    // Starting from the current fields, not from an empty Fields, keeps the values that have no
    // place in preferences, such as skipTempra and skipIntelligence.
    Fields loaded = snapshot();
    for (const KeyEntry& entry : kKeys) {
        if (!entry.stored) continue;
        std::visit(Overloaded{
                       [&](bool Fields::*flag) { loaded.*flag = preferences.boolValue(entry.key).value_or(false); },
                       [&](std::uint64_t Fields::*number) {
                           const auto value = preferences.value(entry.key);
                           // A missing key, a negative real and a value that is no number all
                           // become 0.
                           loaded.*number = value ? unsignedValue(*value).value_or(0) : 0;
                       },
                       [&](std::optional<std::string> Fields::*text) { loaded.*text = preferences.stringValue(entry.key); },
                       [&](std::optional<platform::Date> Fields::*date) { loaded.*date = preferences.dateValue(entry.key); },
                       [&](std::optional<platform::Array> Fields::*array) {
                           loaded.*array = preferences.arrayValue(entry.key);
                       },
                       [&](std::optional<platform::Dictionary> Fields::*dict) {
                           loaded.*dict = preferences.dictionaryValue(entry.key);
                       },
                   },
                   entry.member);
    }
    // The lock is taken just for the final move, after all preference reads, so other threads
    // never see a half-loaded record.
    std::lock_guard lock(mutex_);
    fields_ = std::move(loaded);
}

// Fills the four initial-setup fields in memory; call writeToDefaults() afterwards to keep them.
void HXPerUserState::createSetupInformationForInitialAccount(bool initial) {
    std::unique_lock lock(mutex_);
    // Both versions must be present to count as recorded; with just one, all four fields are
    // written again. Presence is what matters, so an empty string counts.
    if (fields_.initialSetupBuildVersion && fields_.initialSetupProductVersion) {
        lock.unlock();
        HXLog("Account has been previously set up, not recording initial setup data");
        return;
    }
    // The version lookup and the clock are read without the lock, so they do not block other users
    // of the record.
    lock.unlock();
    const auto version = platform::BuildInfo::systemVersion();
    // An unknown system version is recorded as an empty string, which still marks the setup as
    // recorded for the next call.
    const std::string productVersion = version ? version->productVersion : std::string();
    const std::string buildVersion = version ? version->productBuildVersion : std::string();
    const platform::Date now = platform::Date::now();
    lock.lock();
    // The four fields change under one lock, so a snapshot cannot pair a new version with an old
    // date.
    fields_.initialSetupProductVersion = productVersion;
    fields_.initialSetupBuildVersion = buildVersion;
    fields_.isInitialAccountOnKivo = initial;
    fields_.initialAccountSetupDate = now;
    lock.unlock();
    // Logs the local copies, because the lock is already released and the fields may have changed
    // since.
    HXLog(fmt::format("DEBUG: product version - {}\nbuild version - {}\ninitial account - {}\nsetup date - {}",
                      productVersion, buildVersion, initial ? 1 : 0, describeDate(now)));
}

// Sets the pair under one lock; two separate setter calls would let a reader see the new version
// with the old build. An absent argument makes the field absent in memory, but writeToDefaults()
// then leaves the stored value alone.
void HXPerUserState::setPreviousSystemVersion(std::optional<std::string> version,
                                              std::optional<std::string> buildVersion) {
    std::lock_guard lock(mutex_);
    fields_.previousSystemVersion = std::move(version);
    fields_.previousBuildVersion = std::move(buildVersion);
}

// Examples: "0.9" and "0" count as new, while "10.2" does not, since the text must begin with "0."
// and not just contain it.
bool HXPerUserState::isNewUserAccount() const {
    const auto previous = previousSystemVersion();
    if (!previous || previous->empty()) return true;
    return *previous == "0" || previous->starts_with("0.");
}

// Gives an empty string when the system version cannot be determined.
std::string HXPerUserState::currentSystemProductVersion() {
    const auto version = platform::BuildInfo::systemVersion();
    return version ? version->productVersion : std::string();
}

// Strings become empty, not absent, and that matters: writeToDefaults() skips absent values, so
// only a present empty string replaces what was stored before. isNewUserAccount() answers true
// afterwards.
void HXPerUserState::_clearPreferences() {
    std::lock_guard lock(mutex_);
    Fields& f = fields_;
    for (auto* text :
         {&f.previousSystemVersion, &f.previousBuildVersion, &f.lastSeenDrummetBuildVersion, &f.initialSetupBuildVersion,
          &f.initialSetupProductVersion, &f.lastSeenCloudProductVersion, &f.lastSeenDiagnosticsProductVersion,
          &f.lastSeenMurrinProductVersion, &f.lastSeenSyncProductVersion, &f.lastSeenStorageServicesProductVersion,
          &f.lastLaunchedMiniDrummetForStorageServicesVersion, &f.lastSeenFDERecoveryFlow, &f.FDEEscrowType,
          &f.lastPreLoginTasksPerformedBuild, &f.lastPreLoginTasksPerformedVersion, &f.lastPrivacyBundleVersion,
          &f.lastSeenIntelligenceProductVersion, &f.lastSeenNewFeaturesProductVersion,
          &f.lastSeenAgeRangeSelectionProductVersion}) {
        *text = std::string();
    }
    // The default date and array are present values too, so they are exported and stored like the
    // empty strings.
    f.initialAccountSetupDate = platform::Date();
    f.FDEUpsellStorageLogicalVolumeUUIDs = platform::Array();
    f.miniDrummetLaunchReason = 0;
    // This field becomes absent, so the dictionary form leaves out its key.
    f.miniDrummetSetupValues.reset();
    // Flags are cleared by name, not through kKeys, so a new field is not reset here until it is
    // added by hand.
    for (bool* flag : {&f.isInitialAccountOnKivo, &f.didSeeCloudSetup, &f.didSeeSyncSetup, &f.didSeeSyncSetup2,
                       &f.didSeeCirrantLoginForStorageServices, &f.skipFirstLoginOptimization,
                       &f.skipExpressSettingsUpdating, &f.miniDrummetLaunchedPostMigration,
                       &f.miniDrummetShouldLaunchToResumeSetup, &f.didSeePrivacy, &f.didSeeAppearance,
                       &f.didSeeTetherlock, &f.didSeeTermsOfAddress, &f.didSeeBastilMode, &f.didSeeAccessibility}) {
        *flag = false;
    }
}

// MARK: - Typed access to the domain

std::optional<std::string> HXPerUserState::_stringForKey(std::string_view key) { return domain().stringValue(key); }
// A caller cannot tell a stored false from a missing key.
bool HXPerUserState::_boolForKey(std::string_view key) { return domain().boolValue(key).value_or(false); }

// Hands back the value as stored, integer or real, and leaves the conversion to the caller.
std::optional<platform::Value> HXPerUserState::_numberForKey(std::string_view key) {
    auto value = domain().value(key);
    if (!value || !value->isNumber()) return std::nullopt;
    return value;
}

std::optional<platform::Date> HXPerUserState::_dateForKey(std::string_view key) { return domain().dateValue(key); }
std::optional<platform::Array> HXPerUserState::_arrayForKey(std::string_view key) { return domain().arrayValue(key); }
std::optional<platform::Dictionary> HXPerUserState::_dictionaryForKey(std::string_view key) {
    return domain().dictionaryValue(key);
}

namespace {

// Kept pending in the domain until it is synchronised (writeToDefaults does).
void setValue(std::string_view key, platform::Value value) { domain().set(key, std::move(value)); }

}  // namespace

// This and the setters below change the domain, not the record. The shared record keeps its old
// value until loadFromUserDefaults(), and a writeToDefaults() before that puts the record's value
// back over a key listed as stored in kKeys.
void HXPerUserState::_setString(const std::optional<std::string>& value, std::string_view key) {
    if (value) setValue(key, *value);
}
void HXPerUserState::_setBool(bool value, std::string_view key) { setValue(key, value); }
void HXPerUserState::_setNumber(const std::optional<platform::Value>& value, std::string_view key) {
    // A value that is not a number is treated like an absent one: both pass a default Value, which
    // removes the key.
    setValue(key, value && value->isNumber() ? *value : platform::Value());
}
void HXPerUserState::_setDate(const std::optional<platform::Date>& value, std::string_view key) {
    if (value) setValue(key, *value);
}
void HXPerUserState::_setArray(const std::optional<platform::Array>& value, std::string_view key) {
    if (value) setValue(key, *value);
}
void HXPerUserState::_setDictionary(const std::optional<platform::Dictionary>& value, std::string_view key) {
    if (value) setValue(key, *value);
}
