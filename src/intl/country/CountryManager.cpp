/*
 * Keeps the country table, the person's choice and the globe's asset name, and writes the chosen
 * country and locale to the preferences. Raw codes run from the sources through CountrySuggestions
 * into CountryList, and the finished rows are stored under mutex_. The getters that depend on the
 * first list call ensurePrepared() before they lock, because the preparation takes the same
 * non-recursive mutex. Machine-wide writes go through the daemon, those for the current user
 * directly, and a failure of one does not stop the other.
 */
#include "intl/country/CountryManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "intl/country/CountryList.h"
#include "intl/country/CountrySuggestions.h"
#include "intl/country/RegionLanguages.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/firmware/FirmwareVariables.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/locale/LanguageInfo.h"
#include "platform/locale/RegionContainment.h"
#include "platform/locale/RegionInfo.h"
#include "platform/prefs/Preferences.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <atomic>
#include <fstream>
#include <sstream>

using platform::Value;

namespace {

constexpr const char* kOverrideVariable = "lca_wifi_country_override";
constexpr const char* kLastCountryCodeKey = "corvane.CorvaneModemSettingTool.LastCountryCode";

// A file that can't be opened or parsed, or that lacks the key, gives a null value. The alias step
// then finds no dictionary and leaves the codes as they are, so suggestions still work without the
// resource.
Value readAliasResource() {
    const auto path = platform::StringTable::resourceRoot() / "country" / "CountryAlias.plist";
    std::ifstream file(path);
    if (!file) return {};
    std::stringstream text;
    text << file.rdbuf();
    const auto parsed = platform::plist::parse(text.str());
    if (!parsed) return {};
    const Value* aliases = parsed->find("countryAlias");
    return aliases ? *aliases : Value();
}

// A failed synchronize is only logged; callers get no result and carry on.
void setForCurrentUser(const std::string& key, const Value& value) {
    platform::Preferences preferences(platform::Preferences::kAnyApplication, platform::PrefUser::Current,
                                      platform::PrefHost::Any);
    preferences.set(key, value);
    if (!preferences.synchronize())
        HXLOGF_AT("-[CountryManager setForCurrentUser]", "Could not write {} for the current user", key);
}

}  // namespace

CountryManager::Sources CountryManager::defaultSources() {
    Sources sources;
    sources.firmwareOverride = [] { return platform::FirmwareVariables::value(kOverrideVariable); };
    // This source and the next answer nothing, so with the defaults only the firmware override can
    // yield a suggestion.
    sources.languageChooserGuesses = [] { return std::optional<Codes>(); };
    sources.wifiCountryCodes = [] { return std::optional<Codes>(); };
    return sources;
}

CountryManager::CountryManager(std::shared_ptr<HXSAConnectionProtocol> daemon, Sources sources)
    : daemon_(std::move(daemon)), sources_(std::move(sources)) {}

void CountryManager::prepareInBackground(const std::shared_ptr<CountryManager>& manager) {
    // The exchange tests and sets the flag in one step, so two threads calling together can't both
    // queue the work.
    if (!manager || manager->preparationQueued_.exchange(true)) return;
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([weak = std::weak_ptr<CountryManager>(manager)] {
        // The locked pointer keeps the model alive until the preparation ends, even if the last
        // other owner lets go meanwhile.
        if (auto strong = weak.lock()) strong->ensurePrepared();
    });
}

void CountryManager::ensurePrepared() const {
    // Only the first list is made here; what it writes is guarded by mutex_.
    std::call_once(preparedOnce_, [this] { const_cast<CountryManager*>(this)->prepare(); });
}

// Runs inside call_once, so it must use the private helpers: a method that calls ensurePrepared()
// from here would enter the same once_flag again and deadlock.
void CountryManager::prepare() {
    refreshLists();
    const auto language = currentISOLanguageCode();
    std::size_t count = 0;
    {
        // The lock covers only the count. It has to be released before refreshAssetName(), which
        // locks the same mutex.
        std::lock_guard lock(mutex_);
        count = shown_.size();
    }
    HXLOGF_AT("-[CountryManager initWithSetupStateManager:]", "Current Language={}, {} countries found.",
              language.value_or("nil"), count);
    if (language) {
        const std::string region = platform::locale::RegionInfo::regionOf(readingLocale());
        // An empty region is passed as nothing, which makes refreshAssetName() derive one from the
        // language; an empty string would count as a given region and skip that step.
        refreshAssetName(region.empty() ? std::nullopt : std::optional<std::string>(region));
    }
}

Value CountryManager::userSelectedCountry() const {
    std::lock_guard lock(mutex_);
    return userSelectedCountry_;
}

void CountryManager::setUserSelectedCountry(Value record) {
    std::lock_guard lock(mutex_);
    userSelectedCountry_ = std::move(record);
}

bool CountryManager::userSelectedSuggestedCountry() const {
    // Before the first list lastSuggestions_ is empty, and every choice would look like one that
    // was not suggested.
    ensurePrepared();
    std::lock_guard lock(mutex_);
    const std::string code = CountryList::codeOf(userSelectedCountry_);
    return !code.empty() && std::find(lastSuggestions_.begin(), lastSuggestions_.end(), code) != lastSuggestions_.end();
}

const Value& CountryManager::aliasDict() const {
    std::call_once(aliasOnce_, [this] { aliasDict_ = readAliasResource(); });
    // Once the call is over the dictionary is never written again, so a reference can be handed
    // out without holding mutex_.
    return aliasDict_;
}

Value CountryManager::suggestedCountryCodes() const {
    // The sources are asked by one thread at a time: after the first list.
    ensurePrepared();
    // This asks the sources afresh and does not read lastSuggestions_, so the answer can differ
    // from the rows on show until refreshCountryLists() runs.
    const auto codes = suggestions();
    if (!codes) return {};
    return Value(platform::Array(codes->begin(), codes->end()));
}

bool CountryManager::hasSuggestions() const {
    ensurePrepared();
    const auto codes = suggestions();
    return codes && !codes->empty();
}

// Each source's codes pass through the same alias, validity and frequency rules. A source whose
// codes are all invalid counts as having none, and the next one is tried.
std::optional<CountryManager::Codes> CountryManager::suggestions() const {
    const auto& valid = platform::locale::RegionInfo::regionsOfAvailableLocales();
    // The firmware is asked once per model, and a missing value is remembered too. The other two
    // sources are asked on each call that reaches them, since their answers may appear later.
    std::call_once(overrideOnce_, [this] {
        if (sources_.firmwareOverride) firmwareOverride_ = sources_.firmwareOverride();
    });
    if (firmwareOverride_) {
        HXLOGF_AT("-[CountryManager suggestedCountryCodes]", "Trying Override country from NVRAM: {}",
                  *firmwareOverride_);
        if (auto codes = CountrySuggestions::mostFrequentCountries(Codes{*firmwareOverride_}, aliasDict(), valid))
            return codes;
    }
    // An unset source must be tested first, because calling an empty std::function throws.
    if (auto guesses = sources_.languageChooserGuesses ? sources_.languageChooserGuesses() : std::nullopt) {
        HXLOGF_AT("-[CountryManager suggestedCountryCodes]", "Received countries from LanguageChooser: {}",
                  fmt::join(*guesses, ", "));
        if (auto codes = CountrySuggestions::mostFrequentCountries(guesses, aliasDict(), valid)) return codes;
    }
    auto scanned = sources_.wifiCountryCodes ? sources_.wifiCountryCodes() : std::nullopt;
    auto codes = CountrySuggestions::mostFrequentCountries(scanned, aliasDict(), valid);
    HXLOGF_AT("-[CountryManager suggestedCountryCodes]", "mostFrequent countries found: {}",
              codes ? fmt::format("{}", fmt::join(*codes, ", ")) : std::string("nil"));
    return codes;
}

bool CountryManager::refreshCountryLists() {
    ensurePrepared();
    return refreshLists();
}

// The sources are asked and the rows built without the lock, so getters on other threads are not
// held up by the sorting. Only the comparison and the final store hold it.
bool CountryManager::refreshLists() {
    const Codes suggestions = this->suggestions().value_or(Codes{});
    const std::string locale = readingLocale();
    HXLOGF_AT("+[CountryManager _getCountries]", "scannedCountryInfos: {}",
              fmt::join(suggestions, ", "));
    {
        // The pane asks again each time it shows; the list only changes with
        // the suggestions or the reading language, so it is built only then.
        std::lock_guard lock(mutex_);
        // Both the suggestions and the locale must match: the same codes in another reading
        // language need new names and a new order. The order of the suggestions counts as well,
        // since the vectors are compared element by element.
        if (!shown_.empty() && suggestions == lastSuggestions_ && locale == shownLocale_) return !suggestions.empty();
    }
    platform::Array list = CountryList::build(suggestions, locale);
    // The three fields change under one lock, so userSelectedSuggestedCountry() judges against the
    // suggestions that the stored rows were built from.
    std::lock_guard lock(mutex_);
    lastSuggestions_ = suggestions;
    shownLocale_ = locale;
    shown_ = std::move(list);
    return !lastSuggestions_.empty();
}

platform::Array CountryManager::countriesShownToTheUser() const {
    ensurePrepared();
    std::lock_guard lock(mutex_);
    return shown_;
}

std::optional<std::string> CountryManager::userSelectedLocaleIdentifier() const {
    std::lock_guard lock(mutex_);
    return userSelectedLocaleIdentifier_;
}

std::optional<std::string> CountryManager::languageBasedAssetName() const {
    ensurePrepared();
    std::lock_guard lock(mutex_);
    return languageBasedAssetName_;
}

std::optional<std::string> CountryManager::selectedCountryNameInEnglish() const {
    // The getter locks and returns a copy, so the name lookup runs without the mutex.
    const std::string code = CountryList::codeOf(userSelectedCountry());
    if (code.empty()) return std::nullopt;
    return platform::locale::RegionInfo::displayName(code, "en-US");
}

bool CountryManager::locationServicesAllowedInSelectedCountry() const {
    const std::string code = CountryList::codeOf(userSelectedCountry());
    // No choice, or a record without a code, is passed on as nothing and not as an empty code.
    return isLocationServicesAllowedInCountry(code.empty() ? std::nullopt : std::optional<std::string>(code));
}

// The codes mix levels of the hierarchy: 34, Southern Asia, lies within 142, Asia. The caller
// therefore tries the narrower area first, or the South Asian globe would never be picked.
std::optional<std::string> CountryManager::globeAssetNameForAreaCode(int code) {
    switch (code) {
    case 2:
    case 150:
        return "GlobeEUAfrica";
    case 9:
    case 142:
        return "GlobeAsiaOceania";
    case 10:
    case 19:
        return "GlobeAmericas";
    case 34:
        return "GlobeSouthAsia";
    default:
        return std::nullopt;
    }
}

void CountryManager::refreshLanguageBasedAssetNameForCountry(const std::optional<std::string>& region) {
    // The first list's globe must not overwrite this one later.
    ensurePrepared();
    refreshAssetName(region);
}

void CountryManager::refreshAssetName(const std::optional<std::string>& given) {
    using platform::locale::RegionContainment;
    std::optional<std::string> region = given;
    const auto language = currentISOLanguageCode();
    // A given region wins; the language's likely region is used only when there is none. With
    // neither, the code is empty and the lookups below decide.
    if (!region && language) region = platform::locale::RegionInfo::likelyRegion(*language);
    const std::string code = region.value_or(std::string());
    const auto area = RegionContainment::containingAreaCode(code);
    const auto continent = RegionContainment::continentCode(code);
    std::optional<std::string> asset = area ? globeAssetNameForAreaCode(*area) : std::nullopt;
    // Many narrower areas have no globe of their own. Western Europe, 155, gives nothing in the
    // switch, and its continent, 150, then gives "GlobeEUAfrica".
    if (!asset && continent) asset = globeAssetNameForAreaCode(*continent);
    if (!asset) {
        HXLOGF_AT("-[CountryManager refreshLanguageBasedAssetNameForCountry:]",
                  "Unknown continental region ({}) and continent ({}) for language code {} or region {}",
                  area.value_or(0), continent.value_or(0), language.value_or("nil"), code);
        // 19 is a case of the switch, so the stored name is always set after this.
        asset = globeAssetNameForAreaCode(19);
    }
    std::lock_guard lock(mutex_);
    languageBasedAssetName_ = asset;
}

bool CountryManager::writeMachineDefaults(const Value& values) {
    if (!daemon_) return false;
    auto answered = platform::BoundedWait::make(kHXReplyWait);
    // The flag and the wait are shared with the callback by value, so a reply that comes after the
    // timeout still writes to live memory, not to this call's ended stack frame.
    auto success = std::make_shared<std::atomic<bool>>(false);
    daemon_->writeMachineDefaults(values, platform::Preferences::kAnyApplication, [answered, success](bool ok) {
        // The result is stored before the signal, so the waiting thread reads it only once it is
        // there.
        if (answered->claim()) success->store(ok);
        answered->signal();
    });
    if (!answered->wait()) {
        HXLOG_AT("-[CountryManager setSystemLocaleWithISOCode:]", "The daemon did not answer the write in time");
        return false;
    }
    return success->load();
}

void CountryManager::setSystemCountryWithISOCode(const std::string& code) {
    const Value values = Value::dictionary({{"Country", Value(code)}, {kLastCountryCodeKey, Value(code)}});
    if (daemon_) {
        // The callback captures nothing, so it may run after this method has returned or the model
        // is gone.
        daemon_->writeMachineDefaults(values, platform::Preferences::kAnyApplication, [](bool success) {
            HXLOGF_AT("+[CountryManager setSystemCountryWithISOCode:]", "Country set {}",
                      success ? "successfully" : "unsuccessfully");
        });
    } else {
        HXLOG_AT("+[CountryManager setSystemCountryWithISOCode:]", "Country set unsuccessfully");
    }
    // Written whether or not there is a daemon, and without knowing its answer.
    setForCurrentUser("Country", Value(code));
    setForCurrentUser(kLastCountryCodeKey, Value(code));
}

CountryManager::Codes CountryManager::setSystemLocaleWithISOCode(const std::string& code) {
    const char* const where = "-[CountryManager setSystemLocaleWithISOCode:]";
    const auto preferred = platform::StringTable::preferredLanguages();
    const std::string language = intl::deviceLanguage(preferred.empty() ? std::string() : preferred.front());
    const std::string localeIdentifier = intl::localeIdentifierForRegion(language, code);
    {
        // Recorded ahead of the writes, so userSelectedLocaleIdentifier() answers with the new
        // locale while the daemon is awaited and also when its write fails.
        std::lock_guard lock(mutex_);
        userSelectedLocaleIdentifier_ = localeIdentifier;
    }
    // The outcome only reaches the log. With the languages below there can be two waits in one
    // call, so it may block for twice the reply bound.
    const bool localeWritten = writeMachineDefaults(Value::dictionary({{"CorvaneLocale", Value(localeIdentifier)}}));
    HXLOGF_AT(where, "CorvaneLocale = '{}' ({})", localeIdentifier, localeWritten ? "success" : "failed");
    setForCurrentUser("CorvaneLocale", Value(localeIdentifier));

    // Stays empty for an empty code, and the stored "CorvaneLanguages" is then left untouched.
    Codes languages;
    if (!code.empty()) languages = intl::preferredLanguagesForRegion(language, code);
    if (!languages.empty()) {
        platform::Array list(languages.begin(), languages.end());
        const bool languagesWritten = writeMachineDefaults(Value::dictionary({{"CorvaneLanguages", Value(list)}}));
        // Doubled braces print as single ones: "en-GB" and "en" are logged as { 'en-GB', 'en' }.
        HXLOGF_AT(where, "CorvaneLanguages = {{ '{}' }} ({})", fmt::join(languages, "', '"),
                  languagesWritten ? "success" : "failed");
        setForCurrentUser("CorvaneLanguages", Value(list));
    }
    // The legacy date, time and number resources have no counterpart on this
    // system: no locale has a legacy script code.
    HXLOGF_AT(where, "{} has no script code", localeIdentifier);
    return languages;
}

// Nothing is returned both for an empty preference list and for a first entry that yields no tag,
// so callers need only one test.
std::optional<std::string> CountryManager::currentISOLanguageCode() {
    const auto languages = platform::StringTable::preferredLanguages();
    if (languages.empty()) return std::nullopt;
    std::string language = platform::locale::LanguageInfo::languageTag(languages.front());
    if (language.empty()) return std::nullopt;
    return language;
}

std::optional<std::string> CountryManager::systemISOCountryCode() {
    return platform::Preferences(platform::Preferences::kAnyApplication).stringValue("Country");
}

std::string CountryManager::readingLocale() {
    const auto languages = platform::StringTable::preferredLanguages();
    return languages.empty() ? std::string("en-US") : languages.front();
}
