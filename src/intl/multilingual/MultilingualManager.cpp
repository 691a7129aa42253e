/*
 * Proposes languages, keyboards and dictation languages for the working locale, keeps what was
 * chosen and writes it to the system. currentLocale drives the proposals: it gives the default
 * languages, and the language order in turn gives the keyboards. The language and dictation lists
 * are computed on first request and then kept until a setter replaces them. The apply methods
 * write languages, keyboards and dictation in that order and leave a text of each for the
 * analytics. mutex_ guards the kept state and is not held while locale data is read or the daemon
 * is awaited.
 */
#include "intl/multilingual/MultilingualManager.h"

#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/CountryManagerProtocol.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/state/HXDebugValues.h"
#include "flow/state/SetupStateManager.h"
#include "intl/country/CountryManager.h"
#include "intl/keyboards/QVKeyboard.h"
#include "intl/multilingual/MultilingualLog.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/StringTable.h"
#include "platform/locale/DictationPreferences.h"
#include "platform/locale/LanguageInfo.h"
#include "platform/locale/MultilingualLocaleData.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/Application.h"
#include "platform/ui/WindowServer.h"

#include <fmt/format.h>

#include <algorithm>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

using platform::Array;
using platform::Value;
using platform::locale::DictationPreferences;
using platform::locale::LanguageInfo;
using platform::locale::MultilingualLocaleData;

namespace {

// One set of values for the whole process, so managers share them. The cloud configuration is held
// weakly: once its owner lets go of it, it reads as absent.
struct TestingOverrides {
    std::mutex mutex;
    std::optional<std::string> locale;
    std::optional<std::string> language;
    std::weak_ptr<const CloudConfigurationManagerProtocol> cloudConfiguration;
};

// Callers must hold the mutex inside the returned object while they touch its other members.
TestingOverrides& overrides() {
    static TestingOverrides values;
    return values;
}

// Missing, empty or non-text debug values count as no simulation, so the real locale is used.
std::optional<std::string> simulatedLocale() {
    auto value = HXDebugInitializationDictValueForKey("SimulateLocale");
    if (!value) return std::nullopt;
    if (const std::string* text = value->stringValue(); text && !text->empty()) return *text;
    return std::nullopt;
}

std::string stringMember(const Value& dictionary, const char* key) {
    const platform::Dictionary* values = dictionary.dictionaryValue();
    if (!values) return {};
    auto it = values->find(key);
    const std::string* text = it == values->end() ? nullptr : it->second.stringValue();
    return text ? *text : std::string();
}

// The enrollment's language and region; nothing for an absent configuration.
struct EnrollmentLocale {
    std::optional<std::string> language;
    std::optional<std::string> region;
};

EnrollmentLocale enrollmentLocale() {
    std::shared_ptr<const CloudConfigurationManagerProtocol> configuration;
    {
        std::lock_guard lock(overrides().mutex);
        // The strong pointer keeps the configuration alive for both questions below, which are
        // asked after the mutex is released.
        configuration = overrides().cloudConfiguration.lock();
    }
    if (!configuration) return {};
    return {configuration->language(), configuration->region()};
}

bool isSetAndNotEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

// `identifier` with its language and country parts replaced by the given
// ones where they are set and not empty ("en_US" with de and AT: "de_AT").
std::string replacingLanguageAndRegion(const std::string& identifier, const EnrollmentLocale& enrollment) {
    std::string built =
        isSetAndNotEmpty(enrollment.language) ? *enrollment.language : LanguageInfo::languageCode(identifier);
    // The script stays that of the original identifier even when the language changes:
    // "zh_Hans_CN" with the language de becomes "de_Hans_CN". currentLocale then checks whether
    // such a locale exists.
    if (const std::string script = LanguageInfo::scriptCode(identifier); !script.empty()) built += "_" + script;
    const std::string country =
        isSetAndNotEmpty(enrollment.region) ? *enrollment.region : LanguageInfo::countryCode(identifier);
    const std::string variant = LanguageInfo::variantCode(identifier);
    // A variant without a country still needs the country's empty place, as in "en__POSIX"; with
    // one underscore the variant would stand where the country belongs.
    if (!country.empty() || !variant.empty()) built += "_" + country;
    if (!variant.empty()) built += "_" + variant;
    return built;
}

platform::StringTable strings() { return platform::StringTable("Multilingual"); }

intl::DictationLabelTexts labelTexts() {
    const auto table = strings();
    // Filled by position, so the order must follow the members of DictationLabelTexts.
    return {table.localizedString("LanguageWithCountryGroupFormat", "%@ (%@)"),
            table.localizedString("CountryWithDialectGroupFormat", "%@ – %@"),
            table.localizedString("LanguageForHongKongShortCountryName", "Hong Kong"),
            table.localizedString("LanguageForMandarinDialect", "Mandarin")};
}

const intl::DictationNames kNames{&LanguageInfo::displayNameOfLanguage, &LanguageInfo::displayNameOfRegion,
                                  &LanguageInfo::displayNameOfVariant};

std::vector<std::string> namesOf(const std::vector<platform::inputsources::InputSource>& sources) {
    std::vector<std::string> names;
    for (const auto& source : sources) names.push_back(source.localizedName);
    return names;
}

}  // namespace

// Supplies the step to the main thread and the two hot key functions. The manager tests a function
// or service of this struct before using it, so one that is not set just skips its step.
MultilingualSystem MultilingualSystem::standard() {
    MultilingualSystem system;
    system.onMainThreadAndWait = [](const std::function<void()>& work) { platform::DispatchQueue::main()->sync(work); };
    // Without a running application the hot key reads as off, and switching it on does nothing.
    system.switchingHotKeyEnabled = [] {
        auto* application = platform::ui::Application::current();
        return application &&
               application->windowServer().symbolicHotKeyEnabled(MultilingualManager::kSwitchingHotKey);
    };
    system.enableSwitchingHotKey = [] {
        if (auto* application = platform::ui::Application::current())
            application->windowServer().setSymbolicHotKeyEnabled(MultilingualManager::kSwitchingHotKey, true);
    };
    return system;
}

MultilingualManager::MultilingualManager(SetupStateManager& setupStateManager, MultilingualSystem system)
    : setupStateManager_(setupStateManager), system_(std::move(system)) {
    // Replaces the configuration for the whole process, so the manager built last decides which
    // one is used.
    setCloudConfigurationManager(setupStateManager_.cloudConfigurationManager());
}

// --- the working locale and its defaults -----------------------------------------

std::optional<std::string> MultilingualManager::testingLocaleID() {
    std::lock_guard lock(overrides().mutex);
    return overrides().locale;
}

// A language order that is already kept does not change with this; setLanguageOrder with no value
// makes the next request compute one for the new locale.
void MultilingualManager::setTestingLocaleID(std::optional<std::string> identifier) {
    std::lock_guard lock(overrides().mutex);
    overrides().locale = std::move(identifier);
}

std::optional<std::string> MultilingualManager::testingLanguageID() {
    std::lock_guard lock(overrides().mutex);
    return overrides().language;
}

void MultilingualManager::setTestingLanguageID(std::optional<std::string> identifier) {
    std::lock_guard lock(overrides().mutex);
    overrides().language = std::move(identifier);
}

void MultilingualManager::setCloudConfigurationManager(
    std::weak_ptr<const CloudConfigurationManagerProtocol> configuration) {
    std::lock_guard lock(overrides().mutex);
    overrides().cloudConfiguration = std::move(configuration);
}

// The first source that answers wins: the testing locale, the simulated one, the current locale
// adapted to the enrollment, then the current locale as it is.
std::string MultilingualManager::currentLocale() {
    if (auto testing = testingLocaleID()) return *testing;
    if (auto simulated = simulatedLocale()) return *simulated;
    const std::string current = LanguageInfo::currentLocaleIdentifier();
    const EnrollmentLocale enrollment = enrollmentLocale();
    // An enrollment region without a language is ignored. A language that is present but empty
    // goes on, and then only the region is replaced.
    if (!enrollment.language) return current;
    const std::string identifier = replacingLanguageAndRegion(current, enrollment);
    const std::string language = *enrollment.language;
    // This text serves the log lines only.
    const std::string region = enrollment.region.value_or("(null)");
    // The combined identifier may name a locale that does not exist, such as a script carried over
    // to another language, so it is used only if the locale data knows it.
    if (LanguageInfo::isAvailableLocale(identifier)) {
        intl::logMultilingual(fmt::format("MultilingualManager: locale {} from cloud config language {} and region {}",
                                          identifier, language, region));
        return identifier;
    }
    intl::logMultilingual(fmt::format(
        "MultilingualManager: ignoring invalid locale {} from cloud config language {} and region {}", identifier,
        language, region));
    return current;
}

std::vector<std::string> MultilingualManager::defaultLanguagesForMultilingualSetup() {
    const std::string locale = currentLocale();
    intl::logMultilingual("localeID: " + locale);
    // The language to merge into the defaults comes from the testing override, then the
    // enrollment, then the first preferred language; if none answers, the merge is given no value.
    std::optional<std::string> preferred = testingLanguageID();
    if (!preferred) {
        if (auto language = enrollmentLocale().language; isSetAndNotEmpty(language)) preferred = language;
    }
    if (!preferred) {
        const auto languages = LanguageInfo::preferredLanguages();
        if (!languages.empty()) preferred = languages.front();
    }
    return intl::mergePreferredLanguage(MultilingualLocaleData::defaultLanguagesForMultilingualSetup(locale),
                                        preferred);
}

// --- state ------------------------------------------------------------------------

bool MultilingualManager::customized() const {
    std::lock_guard lock(mutex_);
    return customized_;
}

void MultilingualManager::setCustomized(bool customized) {
    std::lock_guard lock(mutex_);
    customized_ = customized;
}

// --- preferred languages ---------------------------------------------------------

std::optional<Array> MultilingualManager::currentLocaleLanguageDictionariesForLanguages(
    const std::optional<std::vector<std::string>>& identifiers) {
    // No list gives no array, while an empty list gives an empty one.
    if (!identifiers) return std::nullopt;
    const std::string locale = currentLocale();
    const std::string region = LanguageInfo::countryCode(locale);
    const auto defaults = defaultLanguagesForMultilingualSetup();
    Array dictionaries;
    for (const auto& identifier : *identifiers) {
        const bool isDefault = std::find(defaults.begin(), defaults.end(), identifier) != defaults.end();
        std::string resolved = identifier;
        // Where the working locale is "en_CA", "fr" takes the region CA, while "fr-FR" keeps its
        // own. A locale without a country leaves identifiers as they are.
        if (!region.empty() && LanguageInfo::countryCode(identifier).empty())
            resolved = LanguageInfo::identifierReplacingRegion(identifier, region);
        // The label and the default mark come from the identifier as it was passed in, so the
        // region filled in above neither shows in the name nor spoils the match with the defaults.
        dictionaries.push_back(Value::dictionary({{"languageIdentifier", resolved},
                                                  {"localizedLabel", LanguageInfo::displayName(identifier, locale)},
                                                  {"default", isDefault}}));
    }
    return dictionaries;
}

// Hands out a copy so that callers can walk the order without holding the mutex.
std::optional<Array> MultilingualManager::languageOrderCopy() const {
    std::lock_guard lock(mutex_);
    return languageOrder_;
}

Array MultilingualManager::orderedLanguagesForCurrentLocale() {
    if (auto order = languageOrderCopy()) return *order;
    // Computed without the lock, since it reads locale data and writes to the log. value() has an
    // array to give because a list was passed.
    Array computed = currentLocaleLanguageDictionariesForLanguages(defaultLanguagesForMultilingualSetup()).value();
    std::lock_guard lock(mutex_);
    // Another thread may have set an order in the meantime; that one is kept and the computed one
    // dropped.
    if (!languageOrder_) languageOrder_ = computed;
    return *languageOrder_;
}

void MultilingualManager::setLanguageOrder(std::optional<Array> order) {
    // The first entry decides the form. If it is text, the list is taken as plain identifiers,
    // entries that are not text are left out and the rest become dictionaries; otherwise the array
    // is stored as it came.
    if (order && !order->empty() && order->front().stringValue()) {
        std::vector<std::string> identifiers;
        for (const Value& entry : *order)
            if (const std::string* text = entry.stringValue()) identifiers.push_back(*text);
        order = currentLocaleLanguageDictionariesForLanguages(identifiers);
    }
    std::lock_guard lock(mutex_);
    languageOrder_ = std::move(order);
}

std::vector<std::string> MultilingualManager::languageListFromLanguageDictionaries(const Array& dictionaries) {
    std::vector<std::string> identifiers;
    for (const Value& dictionary : dictionaries) {
        // Entries without an identifier are skipped, so the result can be shorter than the array.
        std::string identifier = stringMember(dictionary, "languageIdentifier");
        if (!identifier.empty()) identifiers.push_back(std::move(identifier));
    }
    return identifiers;
}

// Writes the list twice, for the machine through the daemon and for the current user directly. The
// returned value speaks for the daemon's write alone; the user's preferences are written even if
// that one failed.
bool MultilingualManager::applyLanguageSettings() {
    const auto identifiers = languageListFromLanguageDictionaries(orderedLanguagesForCurrentLocale());
    Array list(identifiers.begin(), identifiers.end());

    // The daemon's write is waited for with a bound: a silent daemon counts
    // as a failed write, and setup goes on.
    auto written = platform::BoundedWait::make(kHXReplyWait);
    // Starts as false, so an absent daemon or a reply that stays out counts as failure. It is
    // shared because the reply may come after this method has returned.
    auto success = std::make_shared<std::atomic<bool>>(false);
    std::string joined;
    // Puts the inner quotes only, as the log format adds the outer pair: "en-GB" and "cy" are
    // logged as 'en-GB', 'cy'.
    for (std::size_t i = 0; i < identifiers.size(); ++i) joined += (i ? "', '" : "") + identifiers[i];
    if (auto daemon = setupStateManager_.systemAdministration()) {
        // The reply captures its values by copy, not by reference to locals, because it can
        // outlive the wait below.
        daemon->writeMachineDefaults(Value::dictionary({{kLanguagesKey, Value(list)}}),
                                     platform::Preferences::kAnyApplication, [written, success, joined](bool ok) {
                                         if (written->claim()) success->store(ok);
                                         intl::logMultilingual(fmt::format("Multilingual: CorvaneLanguages = {{ '{}' }} ({})",
                                                                           joined, ok ? "success" : "failed"));
                                         written->signal();
                                     });
        if (!written->wait())
            intl::logMultilingual(fmt::format("Multilingual: CorvaneLanguages = {{ '{}' }} (failed)", joined));
    } else {
        intl::logMultilingual(fmt::format("Multilingual: CorvaneLanguages = {{ '{}' }} (failed)", joined));
    }

    platform::Preferences user(platform::Preferences::kAnyApplication, platform::PrefUser::Current,
                               platform::PrefHost::Any);
    user.set(kLanguagesKey, Value(list));
    user.synchronize();
    // Sent after the user's list is stored, so a listener that reads the preferences again finds
    // the new languages.
    if (system_.postNotification) system_.postNotification(kLanguagesChangedNotification);
    std::lock_guard lock(mutex_);
    // Recorded whether or not the daemon's write succeeded.
    caLanguages_ = intl::analyticsList(identifiers);
    return success->load();
}

// --- keyboard input sources ------------------------------------------------------

std::vector<MultilingualManager::InputSource> MultilingualManager::inputSourcesForCurrentLocale() {
    std::vector<InputSource> proposed;
    if (system_.inputSources) {
        // The keyboards follow the language order, so those of the primary language come first.
        for (const Value& language : orderedLanguagesForCurrentLocale()) {
            for (auto& source :
                 system_.inputSources->sourcesForKeyboardsOfLocale(stringMember(language, "languageIdentifier"))) {
                // Languages can share a keyboard; it keeps the place its first language gave it.
                if (std::find(proposed.begin(), proposed.end(), source) != proposed.end()) continue;
                intl::logMultilingual("Input source for current locale: proposing " + source.localizedName);
                proposed.push_back(std::move(source));
            }
        }
    }
    intl::logMultilingual("currently proposed input sources: " + intl::analyticsList(namesOf(proposed)));
    std::lock_guard lock(mutex_);
    // Each call replaces an earlier choice of sources, so read enabledInputSources to learn what
    // was chosen without resetting it.
    enabledInputSources_ = proposed;
    return proposed;
}

std::optional<std::vector<MultilingualManager::InputSource>> MultilingualManager::enabledInputSources() const {
    std::lock_guard lock(mutex_);
    return enabledInputSources_;
}

void MultilingualManager::setEnabledInputSources(std::optional<std::vector<InputSource>> sources) {
    std::lock_guard lock(mutex_);
    enabledInputSources_ = std::move(sources);
}

void MultilingualManager::enableInputSources() {
    auto service = system_.inputSources;
    if (!service) return;
    auto chosen = enabledInputSources();
    // Only a missing choice brings up the proposals; a chosen list that is empty stays empty, and
    // then no source is enabled below.
    const std::vector<InputSource> list = chosen ? *chosen : inputSourcesForCurrentLocale();
    intl::logMultilingual("input sources to enable: " + intl::analyticsList(namesOf(list)));
    // What is enabled already is switched off first, so sources outside the list do not stay on
    // beside it.
    for (const auto& identifier : service->enabledIdentifiers()) {
        const auto source = service->sourceWithIdentifier(identifier);
        intl::logMultilingual("disabling input source enabled by default: " +
                              (source ? source->localizedName : identifier));
        service->disable(identifier);
    }
    for (const auto& source : list) {
        intl::logMultilingual("enableInputSources: enabling " + source.localizedName);
        // A source that cannot be enabled does not stop the others, and it still counts in the
        // analytics text below.
        if (!service->enable(source.identifier))
            intl::logMultilingual("enableInputSources: could not enable " + source.localizedName);
    }
    if (!list.empty()) {
        intl::logMultilingual("Selecting input source: " + list.front().localizedName);
        // The first source becomes the active one, which for the proposed list is the first
        // keyboard found along the language order.
        service->select(list.front().identifier);
    }
    {
        // The lock ends with this block, before the hot key functions are called.
        std::lock_guard lock(mutex_);
        caInputSources_ = intl::analyticsList(namesOf(list));
    }
    // With a single source there is nothing to switch between, and a hot key that is already on is
    // left alone.
    if (list.size() >= 2 && system_.switchingHotKeyEnabled && !system_.switchingHotKeyEnabled() &&
        system_.enableSwitchingHotKey)
        system_.enableSwitchingHotKey();
}

bool MultilingualManager::applyKeyboardSettings() {
    // Waits for the main thread to finish, because savePrefs on the next line is to store the
    // sources as enableInputSources left them.
    if (system_.onMainThreadAndWait) system_.onMainThreadAndWait([this] { enableInputSources(); });
    if (system_.inputSources) QVKeyboard::savePrefs(setupStateManager_.systemAdministration(), *system_.inputSources);
    // Failures to enable a source show only in the log.
    return true;
}

// --- dictation -------------------------------------------------------------------

std::string MultilingualManager::countryWithDialectDisplayStringForLocale(const std::string& identifier) {
    std::string described = identifier;
    std::string displayLocale;
    // A testing locale takes the place of the locale being described, whatever identifier was
    // passed, and the text is then in the current locale's language. Without one, the simulated
    // locale, if set, chooses the language of the text.
    if (auto testing = testingLocaleID()) {
        described = *testing;
        displayLocale = LanguageInfo::currentLocaleIdentifier();
    } else {
        displayLocale = simulatedLocale().value_or(LanguageInfo::currentLocaleIdentifier());
    }
    return intl::countryWithDialect(described, displayLocale, labelTexts(), kNames);
}

std::string MultilingualManager::localizedDictationLanguageLabelForLanguage(const std::string& identifier) {
    const std::string labelRegion = countryWithDialectDisplayStringForLocale(identifier);
    // Identifiers starting with the codes for Cantonese and Wu are named as Chinese, so "yue-CN"
    // takes the language name of "zh", while "fr-CA" takes that of "fr".
    const bool chineseDialect = identifier.rfind("yue", 0) == 0 || identifier.rfind("wuu", 0) == 0;
    const std::string languageName = LanguageInfo::displayNameOfLanguage(
        chineseDialect ? "zh" : LanguageInfo::languageCode(identifier), currentLocale());
    // With the pattern "%@ (%@)", the parts French and Canada give "French (Canada)".
    return intl::fillFormat(labelTexts().languageWithCountryFormat, {languageName, labelRegion});
}

std::optional<Array> MultilingualManager::currentLocaleDictationLanguageDictionariesForLanguages(
    const std::optional<std::vector<std::string>>& identifiers) {
    if (!identifiers) return std::nullopt;
    Array dictionaries;
    for (const auto& identifier : *identifiers)
        dictionaries.push_back(Value::dictionary(
            {{"languageIdentifier", identifier},
             {"localizedLabel", localizedDictationLanguageLabelForLanguage(identifier)}}));
    return dictionaries;
}

std::optional<Array> MultilingualManager::orderedDictationLanguagesForCurrentLocale() {
    {
        std::lock_guard lock(mutex_);
        // A kept list is returned even when it is empty; only a missing one is computed.
        if (dictationLanguages_) return dictationLanguages_;
    }
    auto languages = DictationPreferences::preferredLanguages();
    // Without stored dictation preferences, or with an empty list of them, the working locale's
    // defaults are used.
    if (!languages || languages->empty()) languages = DictationPreferences::defaultLanguages(currentLocale());
    // Nothing is kept in this case, so the next call asks again.
    if (!languages) return std::nullopt;
    auto dictionaries = currentLocaleDictationLanguageDictionariesForLanguages(languages);
    std::lock_guard lock(mutex_);
    // A list set by another thread while this one was computed takes precedence.
    if (!dictationLanguages_) dictationLanguages_ = dictionaries;
    return dictationLanguages_;
}

// Built anew at each call, so the labels follow a changed working locale, unlike those in the kept
// dictation list.
Array MultilingualManager::supportedDictationLanguagesForCurrentLocale() {
    return currentLocaleDictationLanguageDictionariesForLanguages(DictationPreferences::allLanguages()).value();
}

// Passing no value clears the kept list, and the next request computes it again.
void MultilingualManager::setPreferredDictationLanguages(std::optional<Array> languages) {
    std::lock_guard lock(mutex_);
    dictationLanguages_ = std::move(languages);
}

bool MultilingualManager::applyDictationSettings() {
    std::optional<Array> languages;
    {
        std::lock_guard lock(mutex_);
        languages = dictationLanguages_;
    }
    // Uses the kept list only and computes no proposals: orderedDictationLanguagesForCurrentLocale
    // or the setter has to run first for languages to be written, otherwise the stored list
    // becomes empty.
    const auto identifiers = languages ? languageListFromLanguageDictionaries(*languages) : std::vector<std::string>();
    DictationPreferences::setPreferredLanguages(identifiers);
    std::lock_guard lock(mutex_);
    caDictationLanguages_ = intl::analyticsList(identifiers);
    return true;
}

// An ordering for sorting by label under the working locale's rules. Equal labels answer false
// both ways round, as a sort requires.
bool MultilingualManager::compareLocalizedLabel(const Value& a, const Value& b) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::createCanonical(currentLocale().c_str()), status));
    const std::string left = stringMember(a, "localizedLabel");
    const std::string right = stringMember(b, "localizedLabel");
    // Without a collator for the locale, plain byte order still gives a consistent sort.
    if (U_FAILURE(status) || !collator) return left < right;
    // At this strength accents count but case does not: "French" equals "french", while "e" and
    // "é" differ.
    collator->setStrength(icu::Collator::SECONDARY);
    return collator->compareUTF8(left, right, status) == UCOL_LESS;
}

// --- applying everything ---------------------------------------------------------

bool MultilingualManager::applySettings() {
    // After customizing, this writes nothing and reports success.
    if (customized()) return true;
    // A failed machine-wide write ends here, before keyboards and dictation are touched.
    if (!applyLanguageSettings()) return false;
    applyKeyboardSettings();
    return applyDictationSettings();
}

void MultilingualManager::applyLanguageKeyboardDictationSettings() {
    // Unlike applySettings, this goes on to keyboards and dictation after a failed language write
    // and does not look at customized().
    applyLanguageSettings();
    applyKeyboardSettings();
    applyDictationSettings();
}

Value MultilingualManager::multilingualAnalyticsDictionary() const {
    platform::Dictionary dictionary;
    // customized() takes mutex_ itself, so it has to be asked before the lock further down.
    dictionary["did_customize"] = customized();
    if (auto country = setupStateManager_.countryManager()) {
        const std::string code = stringMember(country->userSelectedCountry(), "ISO Country Code");
        // The key is left out when no country was selected, or its entry has no code.
        if (!code.empty()) dictionary["locale"] = code;
    }
    if (auto primary = CountryManager::currentISOLanguageCode()) dictionary["primary_language"] = *primary;
    std::lock_guard lock(mutex_);
    // These three texts exist only once the matching settings were applied, so a missing key means
    // that step has not recorded a list.
    if (caLanguages_) dictionary["selected_languages"] = *caLanguages_;
    if (caInputSources_) dictionary["selected_input_sources"] = *caInputSources_;
    if (caDictationLanguages_) dictionary["selected_dictation_languages"] = *caDictationLanguages_;
    return Value(std::move(dictionary));
}
