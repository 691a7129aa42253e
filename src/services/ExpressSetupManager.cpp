/*
 * Keeps one express settings record, taken from the cloud, a nearby device or a default set, and
 * derives from it the list of offered features that most other answers rest on. The show rule
 * fetches the record, rebuilds the list and counts it. Accepting or declining then walks the same
 * list and writes the values into the neighbouring managers, and a later push reads those managers
 * back into a fresh record for the cloud. The record, its default mark and the cached list are
 * guarded by mutex_, which is released before another manager is called, while the simple flags
 * are atomics.
 */
#include "services/ExpressSetupManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXAgentQuestion.h"
#include "flow/eligibility/HXDiskEncryptionOffer.h"
#include "flow/eligibility/HXRuleSupport.h"
#include "flow/engine/PelwickSkipKey.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/DateAndTimeManagerProtocol.h"
#include "flow/neighbours/ExpressCorvanePayManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/LegalAndRegulatoryManagerProtocol.h"
#include "flow/neighbours/LocalUserAccountManagerProtocol.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/neighbours/ProximitySetupManagerProtocol.h"
#include "flow/neighbours/ServicesManagerProtocol.h"
#include "flow/neighbours/SoftwareUpdateManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/appearance/InterfaceTheme.h"
#include "platform/dispatch/BoundedWait.h"

#include <algorithm>
#include <cctype>

namespace {

using Feature = ExpressSetupFeature;

// Log tags for HXLOG_AT and HXLOGF_AT. They are plain text, so renaming a method leaves them as
// they are.
constexpr const char* kFetch = "-[ExpressSetupManager prefetchCloudDataWithCompletion:]";
constexpr const char* kFetchReply = "-[ExpressSetupManager prefetchCloudDataWithCompletion:]_block_invoke";
constexpr const char* kShowRule = "-[ExpressSetupManager shouldShowExpressSetup]";
constexpr const char* kBoolValue = "-[ExpressSetupManager boolValueForFeature:]";
constexpr const char* kPush = "-[ExpressSetupManager pushSettingsToCloudWithCompletion:]_block_invoke";
constexpr const char* kFDE = "-[ExpressSetupManager setFDEEnabled:usingExpress:]";

// The sizes are compared first because this form of std::equal would otherwise read past the end
// of the shorter string. The casts matter because tolower is undefined for a negative char. "AUTO"
// and "auto" match.
bool equalsIgnoringCase(const std::string& a, const char* b) {
    const std::string other(b);
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A missing manager counts as signed out. The answer decides both where the record comes from and
// whether the disk may use cloud recovery.
bool isSignedIn(const std::shared_ptr<CirrantManagerProtocol>& cirrant) {
    return cirrant && cirrant->acAccount().dictionaryValue() != nullptr;
}

std::string describe(const ExpressSettings& settings) {
    return settings.toValue().description();
}

}  // namespace

ExpressSetupManager::ExpressSetupManager(SetupStateManager& setupStateManager, Environment environment)
    : setupStateManager_(setupStateManager),
      environment_(std::move(environment)),
      fetchQueue_(platform::DispatchQueue::makeSerial(kFetchQueueLabel, platform::QoS::UserInitiated)) {
    // The fake record is taken as a fetched one, so prefetchCloudDataWithCompletion later finds it
    // and asks neither the cloud nor a nearby device. The test reads environment_ and not the
    // parameter, which has been moved from by now.
    if (environment_.showFakeExpressData && environment_.showFakeExpressData()) takeRecord(settingsForTesting(), true);
}

std::shared_ptr<ExpressSetupManager> ExpressSetupManager::make(SetupStateManager& setupStateManager) {
    Environment environment;
    environment.currentAppearanceMode = [] {
        using platform::appearance::InterfaceTheme;
        // Automatic switching is tested first; otherwise a machine that switches by itself would
        // be recorded as whichever of DARK or LIGHT it shows at the moment.
        if (InterfaceTheme::switchesAutomatically()) return std::string("AUTO");
        return std::string(InterfaceTheme::theme() == InterfaceTheme::kDark ? "DARK" : "LIGHT");
    };
    // The callback below keeps this plain pointer and the manager keeps a reference, so the state
    // object must outlive the manager.
    SetupStateManager* state = &setupStateManager;
    environment.eligibleForFDEByDefault = [state] {
        return HXSystemEligibleForFDEByDefault(state->hxuseragent(), HXDiskEncryptionOfferServices::from(*state));
    };
    environment.showFakeExpressData = [] { return HXDebugFlag("ShowFakeExpressData"); };
    return std::make_shared<ExpressSetupManager>(setupStateManager, std::move(environment));
}

std::string ExpressSetupManager::coreAnalyticsNameForFeature(ExpressSetupFeature feature) {
    return std::string(expressFeatureAnalyticsName(feature));
}

// --- the record

std::optional<ExpressSettings> ExpressSetupManager::expressSettings() const {
    // Hands out a copy, so a caller can read several fields of one record while a reply replaces
    // it. The mutex is not recursive: code that already holds mutex_ must not call this.
    std::lock_guard lock(mutex_);
    return expressSettings_;
}

bool ExpressSetupManager::usingDefaultSettings() const {
    std::lock_guard lock(mutex_);
    return usingDefaultSettings_;
}

// Only location services is turned on here, which alone gives the show rule a count of 1, one
// short of what the pane needs.
ExpressSettings ExpressSetupManager::createDefaultSettingsSet() const {
    ExpressSettings settings;
    settings.version = 1;
    settings.locationServicesOptIn = true;
    settings.productType = environment_.productType;
    settings.deviceClass = environment_.deviceClass;
    return settings;
}

// Card passes are not part of the record. With fake data cloudReply is not reached through a
// fetch, so hasPurselPasses_ stays false unless its setter is called.
ExpressSettings ExpressSetupManager::settingsForTesting() const {
    ExpressSettings settings;
    settings.version = 1;
    settings.deviceAnalyticsOptIn = true;
    settings.appAnalyticsOptIn = true;
    settings.locationServicesOptIn = true;
    settings.dravikEnabled = true;
    settings.tempraEnabled = true;
    settings.murrinOptIn = true;
    settings.murrinDataSharingOptIn = true;
    settings.softwareUpdateAutoUpdateEnabled = true;
    settings.softwareUpdateAutoDownloadEnabled = true;
    settings.appearanceMode = ExpressSettings::stringAsAppearanceMode(currentAppearanceMode());
    settings.productType = environment_.productType;
    settings.deviceClass = environment_.deviceClass;
    return settings;
}

// The record and its default mark change under one lock, so prefetchCloudDataWithCompletion can't
// pair a new record with an old mark. The cached feature list is not touched here;
// decideWhetherToShow drops it.
void ExpressSetupManager::takeRecord(ExpressSettings settings, bool fetched) {
    std::lock_guard lock(mutex_);
    expressSettings_ = std::move(settings);
    usingDefaultSettings_ = !fetched;
}

// Finishes in one of four ways: a fetched record is already held, the user is signed out, there is
// no agent, or the agent's reply arrives later. The first three run the completion before this
// returns, on the fetch queue. The card request goes out on each call, even when the record is
// already held.
void ExpressSetupManager::prefetchCloudDataWithCompletion(std::function<void()> completion) {
    auto agent = setupStateManager_.hxuseragent();
    // The payment service is slow: its request starts first so that it
    // overlaps the cloud fetch.
    if (auto pay = setupStateManager_.expressCorvanePayManager()) pay->prefetchPurselPassesWithUserAgent(agent);

    std::weak_ptr<ExpressSetupManager> weak = weak_from_this();
    // The caller blocks until the source is chosen, which is why capturing locals by reference
    // works here. Calling this method from the fetch queue itself, for instance from a completion
    // run there, would deadlock.
    fetchQueue_->sync([&] {
        bool fetchedBefore = false;
        {
            std::lock_guard lock(mutex_);
            // A default set does not count as fetched, so a later call tries again, for example
            // once the user has signed in.
            fetchedBefore = expressSettings_ && !usingDefaultSettings_;
        }
        if (fetchedBefore) {
            if (completion) {
                HXLOG_AT(kFetch, "Express Settings fetch already completed");
                completion();
            }
            return;
        }
        if (!isSignedIn(setupStateManager_.CirrantManager())) {
            auto proximity = setupStateManager_.proximitySetupManager();
            std::optional<platform::Value> nearby;
            if (proximity) nearby = proximity->expressSettings();
            if (nearby) {
                HXLOG_AT(kFetch, "Not signed into Cirrant - using proximity data");
                std::lock_guard lock(mutex_);
                expressSettings_ = ExpressSettings::fromValue(*nearby);
            } else {
                HXLOG_AT(kFetch, "Not signed into Cirrant - using default express settings");
                takeRecord(createDefaultSettingsSet(), false);
            }
            if (completion) completion();
            return;
        }
        auto analytics = setupStateManager_.analyticsManager();
        if (analytics) analytics->startTimerForKey("cloud", kPrefetchTimeDomain);
        // Going through cloudReply with nothing, instead of just returning, stops the timer
        // started above, stores the default set and runs the completion.
        if (!agent) {
            cloudReply(std::nullopt, std::nullopt, completion);
            return;
        }
        // The reply can come long after this call returned, so it captures by value and holds the
        // manager weakly. If the manager is gone by then, the completion is not run.
        agent->fetchExpressCloudSettingsWithCompletion(
            [weak, completion](std::optional<platform::Value> record, std::optional<platform::Error> error) {
                if (auto self = weak.lock()) self->cloudReply(std::move(record), std::move(error), completion);
            });
    });
}

// The error is only logged; what decides is whether a dictionary came back. Either branch stores a
// record before the completion runs, so the completion can count features straight away.
void ExpressSetupManager::cloudReply(std::optional<platform::Value> record, std::optional<platform::Error> error,
                                     const std::function<void()>& completion) {
    if (error) HXLOGF_AT(kFetchReply, "Error fetching express settings: {}", HXSafeErrorString(error));
    if (auto analytics = setupStateManager_.analyticsManager()) analytics->endTimerForKey("cloud", kPrefetchTimeDomain);
    if (!record || !record->dictionaryValue()) {
        takeRecord(createDefaultSettingsSet(), false);
        HXLOG_AT(kFetchReply, "No cloud based settings found - using defaults");
    } else {
        ExpressSettings settings = ExpressSettings::fromValue(*record);
        // Passed as a copy because the log line below still reads settings.
        takeRecord(settings, true);
        auto pay = setupStateManager_.expressCorvanePayManager();
        // Must come before the completion, since the show rule run there counts the card feature
        // by this flag. Passes that have not arrived by now leave it unchanged, and an empty list
        // does not clear it.
        if (pay && !pay->allExpressPurselPasses().empty()) hasPurselPasses_ = true;
        HXLOGF_AT(kFetchReply, "Received cloud based settings: {}", describe(settings));
    }
    if (completion) completion();
}

// --- offered features

std::vector<ExpressSetupFeature> ExpressSetupManager::buildOfferedList() const {
    std::optional<ExpressSettings> settings = expressSettings();
    std::vector<Feature> offered;
    // Without a record nothing is offered, and optedInFeatures caches that empty list too. A
    // feature question asked before the fetch therefore keeps answering no until the show rule
    // drops the cache.
    if (!settings) return offered;
    auto legal = setupStateManager_.legalAndRegulatoryManager();
    const bool safetyApplied = legal && legal->didApplySafetySettings();
    // These optional fields are tested for being present, not for being true. A saved
    // tempraEnabled of false still puts Tempra on the list, and boolValueForFeature then reports
    // false, so accepting applies "off". A value that was not saved is not offered at all.
    if (settings->appAnalyticsOptIn) offered.push_back(Feature::AppAnalytics);
    if (settings->deviceAnalyticsOptIn) offered.push_back(Feature::DeviceAnalytics);
    if (settings->locationServicesOptIn) offered.push_back(Feature::LocationServices);
    if (settings->murrinOptIn) offered.push_back(Feature::Murrin);
    if (settings->murrinDataSharingOptIn) offered.push_back(Feature::MurrinDataSharing);
    // Left out once safety settings were applied, so neither accepting nor declining express
    // writes to this feature.
    if (settings->tempraEnabled && !safetyApplied) offered.push_back(Feature::Tempra);
    if (settings->appearanceMode) offered.push_back(Feature::Appearance);
    if (settings->dravikEnabled) offered.push_back(Feature::Dravik);
    if (hasPurselPasses_) offered.push_back(Feature::Pursel);
    if (settings->softwareUpdateAutoUpdateEnabled) offered.push_back(Feature::AutoUpdate);
    return offered;
}

std::vector<ExpressSetupFeature> ExpressSetupManager::optedInFeatures() const {
    {
        std::lock_guard lock(mutex_);
        if (optedInFeatures_) return *optedInFeatures_;
    }
    // Built without the lock, because buildOfferedList reads the record through expressSettings(),
    // which takes the same mutex. Two threads may both build; the second check keeps the first
    // list stored, so both return the same one.
    auto built = buildOfferedList();
    std::lock_guard lock(mutex_);
    if (!optedInFeatures_) optedInFeatures_ = std::move(built);
    return *optedInFeatures_;
}

bool ExpressSetupManager::expressSettingsHasFeature(ExpressSetupFeature feature) const {
    auto offered = optedInFeatures();
    return std::find(offered.begin(), offered.end(), feature) != offered.end();
}

bool ExpressSetupManager::boolValueForFeature(ExpressSetupFeature feature) const {
    std::optional<ExpressSettings> settings = expressSettings();
    // Reads one field through a member pointer. No record and an unsaved value both give false, so
    // a caller that must tell "saved as off" from "not saved" also has to ask
    // expressSettingsHasFeature.
    auto value = [&](std::optional<bool> ExpressSettings::*field) {
        return settings && (*settings).*field ? *((*settings).*field) : false;
    };
    switch (feature) {
        case Feature::LocationServices: return value(&ExpressSettings::locationServicesOptIn);
        case Feature::DeviceAnalytics: return value(&ExpressSettings::deviceAnalyticsOptIn);
        case Feature::AppAnalytics: return value(&ExpressSettings::appAnalyticsOptIn);
        case Feature::Murrin: return value(&ExpressSettings::murrinOptIn);
        case Feature::MurrinDataSharing: return value(&ExpressSettings::murrinDataSharingOptIn);
        case Feature::Tempra: return value(&ExpressSettings::tempraEnabled);
        case Feature::Dravik: return value(&ExpressSettings::dravikEnabled);
        case Feature::Pursel: return hasPurselPasses_;
        case Feature::AutoUpdate: return value(&ExpressSettings::softwareUpdateAutoUpdateEnabled);
        // Neither has a yes-or-no value in the record. Appearance is a mode, read through
        // appearanceModeAsString.
        case Feature::CirrantAnalytics:
        case Feature::Appearance: break;
    }
    HXLOGF_AT(kBoolValue, "ExpressSetupManager: bool value requested for unknown feature: {}",
              static_cast<std::uint64_t>(feature));
    return false;
}

bool ExpressSetupManager::usingExpressValueForFeature(ExpressSetupFeature feature) const {
    // Both parts are needed: the user accepted express, and the record offered this feature. The
    // flag is set at the end of configureFeaturesUsingExpressValues.
    return usingExpressSetupValues_ && expressSettingsHasFeature(feature);
}

bool ExpressSetupManager::expressSettingsHasMurrinOptIn() const {
    return expressSettingsHasFeature(Feature::Murrin);
}

std::optional<std::string> ExpressSetupManager::appearanceModeAsString() const {
    std::optional<ExpressSettings> settings = expressSettings();
    if (!settings || !settings->appearanceMode) return std::nullopt;
    return ExpressSettings::appearanceModeAsString(*settings->appearanceMode);
}

std::string ExpressSetupManager::currentAppearanceMode() const {
    return environment_.currentAppearanceMode ? environment_.currentAppearanceMode() : std::string("LIGHT");
}

std::string ExpressSetupManager::expressSettingsDeviceClass() const {
    auto settings = expressSettings();
    return settings ? settings->deviceClass : std::string();
}

std::string ExpressSetupManager::expressSettingsProductType() const {
    auto settings = expressSettings();
    return settings ? settings->productType : std::string();
}

std::string ExpressSetupManager::featureListAsString() const {
    std::string joined;
    for (Feature feature : optedInFeatures()) {
        // The separator carries the inner quotes only, so features named a and b give a', 'b, with
        // no quote at either end.
        if (!joined.empty()) joined += "', '";
        joined += coreAnalyticsNameForFeature(feature);
    }
    return joined;
}

// Keeps the order of the input. Pursel adds two identifiers, while Tempra, Dravik, Appearance and
// AutoUpdate add none, so the result may be longer or shorter than the input: Murrin, Pursel and
// Dravik give three.
std::vector<std::string> ExpressSetupManager::privacyIdentifersForFeatures(
    const std::vector<ExpressSetupFeature>& features) const {
    std::vector<std::string> identifiers;
    for (Feature feature : features) {
        switch (feature) {
            case Feature::LocationServices: identifiers.push_back("corvane.onboarding.locationservices"); break;
            case Feature::DeviceAnalytics: identifiers.push_back("corvane.onboarding.analyticsdevice"); break;
            case Feature::AppAnalytics: identifiers.push_back("corvane.onboarding.analyticsapp"); break;
            case Feature::CirrantAnalytics: identifiers.push_back("corvane.onboarding.analyticscirrant"); break;
            case Feature::Murrin: identifiers.push_back("corvane.onboarding.murrin"); break;
            case Feature::MurrinDataSharing: identifiers.push_back("corvane.onboarding.improvemurrindictation"); break;
            case Feature::Pursel:
                identifiers.push_back("corvane.onboarding.corvanepay");
                identifiers.push_back("corvane.onboarding.corvanecard");
                break;
            default: break;
        }
    }
    return identifiers;
}

std::string ExpressSetupManager::bodyTextKeyBasedOnExpressSettingsDeviceClass() const {
    const std::string deviceClass = expressSettingsDeviceClass();
    // This computer's own class is tested first. An unknown class, or the empty one returned when
    // no record is held, ends at the same text.
    if (deviceClass == environment_.deviceClass) return "EXPRESS_SETUP_SUMMARY_KIVO";
    if (deviceClass == "Fonik") return "EXPRESS_SETUP_SUMMARY_FONIK";
    if (deviceClass == "Tablio") return "EXPRESS_SETUP_SUMMARY_TABLIO";
    if (deviceClass == "Podra") return "EXPRESS_SETUP_SUMMARY_PODRA";
    return "EXPRESS_SETUP_SUMMARY_KIVO";
}

// --- the show rule

bool ExpressSetupManager::eligibleForFDEByDefault() const {
    return environment_.eligibleForFDEByDefault && environment_.eligibleForFDEByDefault();
}

bool ExpressSetupManager::decideWhetherToShow() {
    {
        std::lock_guard lock(mutex_);
        // The list may have been cached from an earlier record, or from none, so it is dropped
        // before counting the one just fetched.
        optedInFeatures_.reset();
    }
    auto skipKeys = setupStateManager_.mdmSkipKeyManager();
    // Without a skip-key manager nothing is skipped. A skipped feature only loses its place in the
    // count; it stays on the offered list.
    auto skips = [&](PelwickSkipKey key) { return skipKeys && skipKeys->shouldSkipPane(key); };
    int count = 0;
    if (expressSettingsHasFeature(Feature::Murrin)) {
        if (skips(PelwickSkipKey::Murrin))
            HXLOG_AT(kShowRule, "Skipping Murrin in Express Setup because MDM doesn't allow Murrin");
        else
            ++count;
    }
    if (expressSettingsHasFeature(Feature::DeviceAnalytics)) {
        if (skips(PelwickSkipKey::Diagnostics))
            HXLOG_AT(kShowRule, "Skipping Analytics in Express Setup because MDM doesn't allow Analytics");
        else
            ++count;
    }
    if (expressSettingsHasFeature(Feature::LocationServices)) {
        if (skips(PelwickSkipKey::Location))
            HXLOG_AT(kShowRule,
                     "Skipping Location Services in Express Setup because MDM doesn't allow Location Services");
        else
            ++count;
    }
    for (Feature feature : {Feature::AppAnalytics, Feature::CirrantAnalytics, Feature::MurrinDataSharing,
                            Feature::Tempra, Feature::Appearance})
        if (expressSettingsHasFeature(feature)) ++count;
    // When encryption is on by default, accepting turns it on whatever was saved (see
    // setFDEEnabled), so it is no real choice and does not count.
    if (expressSettingsHasFeature(Feature::Dravik) && !eligibleForFDEByDefault()) ++count;
    if (expressSettingsHasFeature(Feature::Pursel)) ++count;
    // At least two features must count. Location services with an appearance mode gives 2 and
    // shows the pane; location services with Murrin gives 1 if MDM skips Murrin, and the pane is
    // passed over.
    const bool show = count > 1;
    if (!show) HXLOG_AT(kShowRule, "Skipping Express Setup because too many items omitted");
    return show;
}

bool ExpressSetupManager::shouldShowExpressSetup() {
    auto cirrant = setupStateManager_.CirrantManager();
    // Answered before the fetch, so for such an account this call takes no record.
    if (cirrant && cirrant->isBenificiaryAccount()) {
        HXLOG_AT(kShowRule, "Skipping Express Setup because benificiary account");
        return false;
    }
    bool decision = false;
    {
        // Held through the whole wait, so a second caller waits and then finds the first one's
        // record. It can't be mutex_, because the completion takes that lock while this thread is
        // still waiting.
        std::lock_guard showRule(showRuleMutex_);
        auto answered = platform::BoundedWait::make(kFetchBound);
        // Shared and not a local, because a reply after the bound still writes to its captures
        // when this function has already returned. When no cloud request is needed, the completion
        // has run before wait() is reached.
        auto cell = std::make_shared<std::atomic<bool>>(false);
        std::weak_ptr<ExpressSetupManager> weak = weak_from_this();
        prefetchCloudDataWithCompletion([weak, answered, cell] {
            auto self = weak.lock();
            // A reply after the bound still keeps its record, but decides nothing.
            if (self && answered->claim()) *cell = self->decideWhetherToShow();
            answered->signal();
        });
        // On a timeout decision stays false, so a slow cloud passes the pane over instead of
        // holding setup up beyond kFetchBound.
        if (answered->wait())
            decision = *cell;
        else
            HXLOG_AT(kShowRule, "Timed out fetching express settings");
    }
    // With no pane there will be no answer to wait for, so the card flow is prepared now as not
    // using express. When the pane does show, configureFeaturesUsingExpressValues makes this call
    // with the user's answer.
    if (!decision)
        if (auto pay = setupStateManager_.expressCorvanePayManager()) pay->prefetchPostExpressPurselSetupFlowWithExpress(false);
    HXLOGF_AT(kShowRule, "Determined that express should be shown: {}", decision ? 1 : 0);
    return decision;
}

// --- apply and decline

void ExpressSetupManager::configureFeaturesUsingExpressValues(bool accepted) {
    // Declining gives false for an offered feature, and accepting gives its saved value: a saved
    // true becomes true or false, a saved false stays false. Features that are not offered keep
    // what their managers hold.
    auto with = [&](Feature feature) { return accepted && boolValueForFeature(feature); };
    if (expressSettingsHasFeature(Feature::LocationServices)) setLocationServicesEnabled(with(Feature::LocationServices));
    if (expressSettingsHasFeature(Feature::DeviceAnalytics)) setDeviceAnalyticsEnabled(with(Feature::DeviceAnalytics));
    if (expressSettingsHasFeature(Feature::AppAnalytics)) setAppAnalyticsEnabled(with(Feature::AppAnalytics));
    if (expressSettingsHasFeature(Feature::Tempra)) {
        setTempraEnabled(with(Feature::Tempra));
        // Accepting marks the feature as seen. Declining clears the mark, because Customize
        // Settings sets each feature up on its own pane.
        HXPerUserState::currentPerUserState().setDidSeeTempra(accepted);
    }
    if (expressSettingsHasFeature(Feature::Murrin)) setExpressMurrinEnabled(with(Feature::Murrin));
    if (expressSettingsHasFeature(Feature::Appearance)) {
        // There is no "off" for appearance, so declining leaves the current mode alone and only
        // clears the seen mark.
        if (accepted) configureAppearance();
        HXPerUserState::currentPerUserState().setDidSeeAppearance(accepted);
    }
    if (expressSettingsHasFeature(Feature::Pursel))
        if (auto pay = setupStateManager_.expressCorvanePayManager()) pay->prefetchPostExpressPurselSetupFlowWithExpress(accepted);
    if (expressSettingsHasFeature(Feature::AutoUpdate)) setAutoUpdateEnabled(with(Feature::AutoUpdate));
    auto cloudConfiguration = setupStateManager_.cloudConfigurationManager();
    const bool forced = cloudConfiguration && cloudConfiguration->shouldForceFDEForZelt();
    // The call is left out only when encryption is forced and the record does not have it on; the
    // values already held then stay. The saved value goes in without the answer mixed in, since
    // setFDEEnabled takes the answer separately.
    if (!(forced && !boolValueForFeature(Feature::Dravik))) setFDEEnabled(boolValueForFeature(Feature::Dravik), accepted);
    usingExpressSetupValues_ = accepted;
}

void ExpressSetupManager::setLocationServicesEnabled(bool enabled) {
    if (auto services = setupStateManager_.servicesManager()) services->setCoreLocationEnabled(enabled);
    // One answer moves both settings. Each manager is checked by itself, so one being absent does
    // not stop the other from being set.
    if (auto dateAndTime = setupStateManager_.dateAndTimeManager()) dateAndTime->setAutomaticTimeZoneEnabled(enabled);
}

// The write-diagnostics flag is set whenever either value is applied, so an
// accepted value is written even when the other feature was declined.
void ExpressSetupManager::setDeviceAnalyticsEnabled(bool enabled) {
    auto services = setupStateManager_.servicesManager();
    if (!services) return;
    services->setSendDiagnosticsToCorvane(enabled);
    services->setShouldSetSendDiagnosticsToCorvane(true);
}

void ExpressSetupManager::setAppAnalyticsEnabled(bool enabled) {
    auto services = setupStateManager_.servicesManager();
    if (!services) return;
    services->setSendThirdPartyDiagnosticsToCorvane(enabled);
    services->setShouldSetSendDiagnosticsToCorvane(true);
}

void ExpressSetupManager::setTempraEnabled(bool enabled) {
    if (auto cirrant = setupStateManager_.CirrantManager()) cirrant->setTempraEnabled(enabled);
}

// Calls no manager: the values are kept in atomics and read later through murrinEnabled() and
// murrinDataSharingOptedIn().
void ExpressSetupManager::setExpressMurrinEnabled(bool enabled) {
    murrinEnabled_ = enabled;
    murrinDataSharingOptedIn_ = boolValueForFeature(Feature::MurrinDataSharing);
    HXPerUserState::currentPerUserState().setDidSeeMurrinSetup(true);
}

void ExpressSetupManager::setAutoUpdateEnabled(bool enabled) {
    auto updates = setupStateManager_.softwareUpdateManager();
    if (!updates) return;
    updates->setAutomaticallyInstallKivoraUpdates(enabled);
    // Background download is on even when automatic installation is not, and the record pushed to
    // the cloud says the same. Both values are set before configureAutoUpdateValues, which is
    // given none itself.
    updates->setDownloadUpdatesInBackground(true);
    updates->configureAutoUpdateValues();
}

void ExpressSetupManager::configureAppearance() {
    auto mode = appearanceModeAsString();
    auto agent = setupStateManager_.hxuseragent();
    if (!mode || !agent) return;
    auto done = [](bool) {};
    // Case is ignored because the appearance source reports capitals. A mode that is neither auto
    // nor light is applied as dark, through setAppearanceLight with false. The replies are
    // ignored.
    if (equalsIgnoringCase(*mode, "auto"))
        agent->setAppearanceAutoEnabledWithCompletionBlock(done);
    else
        agent->setAppearanceLight(equalsIgnoringCase(*mode, "light"), done);
}

void ExpressSetupManager::setFDEEnabled(bool enabled, bool usingExpress) {
    const bool eligible = eligibleForFDEByDefault();
    if (usingExpress && eligible)
        HXLOG_AT(kFDE, "Enabling FDE in express because user is eligible for auto-enable");
    else if (usingExpress)
        HXLOG_AT(kFDE, "Using Express settings for FDE enablement");
    else
        HXLOG_AT(kFDE, "User is not using express, allowing the FDE flow item to handle FDE enablement");
    // Eligibility outweighs the saved value, but only under express: eligible with a saved false
    // gives on when accepted. When declined the result is off, and the later flow item decides.
    const bool on = (eligible || enabled) && usingExpress;
    auto cirrant = setupStateManager_.CirrantManager();
    if (!cirrant) return;
    // Cloud recovery only for a user signed in to the cloud account: anyone
    // else could not recover the disk with it.
    cirrant->setUseFDECirrantRecovery(on && isSignedIn(cirrant));
    cirrant->setEnableFDE(on);
    // The local user's name and password unlock the disk once it is
    // encrypted; the disk-encryption panes and the tasks before the first
    // login use them.
    auto accounts = setupStateManager_.localUserAccountManager();
    std::string name = accounts ? accounts->userName() : std::string();
    auto password = accounts ? accounts->password() : std::nullopt;
    // The name and password are only written as a pair. If either is missing, the agent is asked
    // instead, but only when encryption is being turned on in this kind of run.
    if (!name.empty() && password) {
        cirrant->setFDEUserName(std::move(name));
        cirrant->setFDEUserPassword(std::move(password));
    } else if (on && setupStateManager_.primaryDrummetType() == HXPrimaryType::MiniDrummet) {
        takeLoginCredentials(*cirrant);
    }
    cirrant->setIsRecoveryKeyRepairFlow(false);
}

// The user's own run has no account manager, and the disk-encryption pane
// that would ask for the password is passed over once express turned
// encryption on. The login password is the run's local secret, which the
// agent answered from what the daemon handed over at the switch; the name is
// the agent's. Without either, what the disk-encryption pane may still
// collect is left alone.
void ExpressSetupManager::takeLoginCredentials(CirrantManagerProtocol& cirrant) {
    auto password = cirrant.localUserSecret();
    auto agent = setupStateManager_.hxuseragent();
    if (!password || !agent) {
        HXLOG_AT(kFDE, "No login password known to turn FDE on with");
        return;
    }
    auto name = HXWaitForAnswer<std::optional<std::string>>(
        kHXReplyWait, [&agent](auto deliver) { agent->getUserName(std::move(deliver)); });
    // Covers no answer, an answer without a name, and an empty name. Nothing is written until both
    // name and password are known, so a failure can't leave a new name beside an old password.
    if (!name || !*name || (*name)->empty()) {
        HXLOG_AT(kFDE, "No user name known to turn FDE on with");
        return;
    }
    cirrant.setFDEUserName(std::move(**name));
    cirrant.setFDEUserPassword(std::move(password));
}

// --- push back

void ExpressSetupManager::pushSettingsToCloudWithCompletion(std::function<void()> completion) {
    // Starts from an empty record and reads the managers as they stand now, so choices made on the
    // separate panes are saved too. A missing manager leaves most of its fields unset, and a
    // device reading the record then doesn't offer them.
    ExpressSettings record;
    record.version = 1;
    if (auto services = setupStateManager_.servicesManager()) {
        record.deviceAnalyticsOptIn = services->sendDiagnosticsToCorvane();
        record.appAnalyticsOptIn = services->thirdPartyDiagnosticsCurrentlyEnabled();
        record.locationServicesOptIn = services->coreLocationEnabled();
    }
    auto cirrant = setupStateManager_.CirrantManager();
    if (cirrant) {
        // Saved only if the user had encryption offered in express or saw the upsell; otherwise
        // the field stays absent. It is true only with cloud recovery: encryption on without it is
        // saved as false.
        if (expressSettingsHasFeature(Feature::Dravik) || cirrant->wasShownFDEUpsell())
            record.dravikEnabled = cirrant->useFDECirrantRecovery() ? cirrant->enableFDE() : false;
        record.tempraEnabled = cirrant->TempraEnabled();
    }
    record.appearanceMode = ExpressSettings::stringAsAppearanceMode(currentAppearanceMode());
    auto updates = setupStateManager_.softwareUpdateManager();
    // Without an update manager this is saved as false, not left absent, so the feature is still
    // present in the pushed record.
    record.softwareUpdateAutoUpdateEnabled = updates && updates->automaticallyInstallKivoraUpdates();
    record.softwareUpdateAutoDownloadEnabled = true;

    auto agent = setupStateManager_.hxuseragent();
    // Shared by the early exit and the agent's reply. The completion runs on failure as well and
    // is not told the result; only the log shows it.
    auto finish = [completion](bool success) {
        HXLOGF_AT(kPush, "{} express settings to the cloud.", success ? "Successfully pushed" : "Failed to push");
        if (completion) completion();
    };
    if (!agent) {
        finish(false);
        return;
    }
    // Copied so that the reply needs nothing from the manager and the push can finish after it is
    // gone. The callback also holds the agent, which it needs for the second request.
    Environment environment = environment_;
    agent->murrinStateForExpressSetupWithCompletion(
        [agent, record, environment, finish](bool murrinOn, bool dataSharing) mutable {
            record.murrinOptIn = murrinOn;
            // With Murrin off, the data-sharing answer is left absent, so another device won't
            // offer it from this record.
            if (murrinOn) record.murrinDataSharingOptIn = dataSharing;
            record.productType = environment.productType;
            record.deviceClass = environment.deviceClass;
            HXLOGF_AT(kPush, "pushing settings: {}", describe(record));
            agent->updateExpressCloudSettings(record.toValue(), finish);
        });
}
