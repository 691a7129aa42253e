/*
 * Decides which safety notices and settings a person sees during setup. The notice tests combine
 * the device language with a region: a guessed one for the small view, and the one the person
 * selected for the full pane. The safety settings question runs on a global queue, passes through
 * checks on the stored per-user state, and only then reaches the presenter. When the presenter's
 * flow finishes without an error, the system version is stored, and that stored value closes the
 * first of those checks next time. One mutex guards the cached guess and the presenter.
 */
#include "legal/regulatory/LegalAndRegulatoryManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/CountryManagerProtocol.h"
#include "flow/state/HXDebugValues.h"
#include "flow/state/HXPerUserState.h"
#include "legal/safety/SafetyAndHandlingInformationViewController.h"
#include "legal/safety/SafetyAndHandlingMiniView.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/locale/LocaleRegion.h"
#include "platform/safety/SafetyNoticeRegions.h"

#include <fmt/format.h>

namespace {

const char* flag(bool value) { return value ? "true" : "false"; }

// An internal-build override of a notice test: only a number counts.
std::optional<bool> noticeOverride(std::string_view key) {
    // An empty result means there is no override, which differs from an override of false: the
    // callers return a forced false at once but go on to the real test when the result is empty.
    const auto value = HXDebugInitializationDictValueForKey(key);
    if (!value || !value->isNumber()) return std::nullopt;
    return value->truthValue();
}

}  // namespace

LegalAndRegulatoryManager::LegalAndRegulatoryManager(const std::shared_ptr<CountryManagerProtocol>& countryManager,
                                                     HXPerUserState& perUserState)
    : LegalAndRegulatoryManager(countryManager, perUserState, nullptr) {}

// Shares the presenter's context when it has one, so that both read the same answers, and
// otherwise makes a new one. The context initializer reads the presenter before it is moved away,
// so context_ must stay declared before presenter_ in the class.
LegalAndRegulatoryManager::LegalAndRegulatoryManager(
    const std::shared_ptr<CountryManagerProtocol>& countryManager, HXPerUserState& perUserState,
    std::shared_ptr<platform::safety::SafetySettingsPresenter> presenter)
    : countryManager_(countryManager),
      perUserState_(perUserState),
      languageCode_(platform::locale::deviceLanguageCode()),
      context_(presenter && presenter->context() ? presenter->context()
                                                 : std::make_shared<platform::safety::SafetySettingsContext>(0)),
      presenter_(std::move(presenter)) {}

// Works out the guess once and keeps it for later calls.
std::optional<std::string> LegalAndRegulatoryManager::suggestedCountryCode() {
    std::lock_guard lock(mutex_);
    if (suggestedKnown_) return suggestedCountryCode_;
    // Set before the lookup, so an empty outcome is kept too. If the country manager is gone or
    // has no suggestion on the first call, later calls return empty without asking again.
    suggestedKnown_ = true;
    if (auto country = countryManager_.lock()) {
        const platform::Value codes = country->suggestedCountryCodes();
        const auto* list = codes.arrayValue();
        // Takes the first suggestion only. If that entry isn't a string, the result stays empty
        // even when later entries are strings.
        if (list && !list->empty() && list->front().stringValue()) suggestedCountryCode_ = *list->front().stringValue();
    }
    return suggestedCountryCode_;
}

// Unlike the guess, this is read afresh on each call, so a selection the person changes is picked
// up. A missing manager or a missing selection gives an empty result.
std::optional<std::string> LegalAndRegulatoryManager::selectedCountryCode() const {
    auto country = countryManager_.lock();
    if (!country) return std::nullopt;
    const auto identifier = country->userSelectedLocaleIdentifier();
    if (!identifier) return std::nullopt;
    return platform::locale::regionCodeOfLocaleIdentifier(*identifier);
}

bool LegalAndRegulatoryManager::guessedRegionRequiresSafetyNotice() {
    if (const auto forced = noticeOverride("ForceRequiresSafetyAndHandlingMini")) {
        HXLog(fmt::format("Using override value for mini safety and handling view: {}", flag(*forced)));
        return *forced;
    }
    const auto code = suggestedCountryCode();
    // With no guess the answer is no, and the region table isn't consulted.
    if (!code) return false;
    HXLog("Guessed country code: " + *code);
    return platform::safety::SafetyNoticeRegions::requiresNotice(languageCode_, code);
}

bool LegalAndRegulatoryManager::selectedRegionRequiresSafetyNotice() {
    if (const auto forced = noticeOverride("ForceRequiresSafetyAndHandlingStandalone")) {
        HXLog(fmt::format("Using override value for standalone safety and handling pane: {}", flag(*forced)));
        return *forced;
    }
    const auto code = selectedCountryCode();
    HXLog("Selected country code: " + code.value_or("nil"));
    // A missing selection is passed on as empty, so here the region table decides that case, in
    // contrast to the guessed test.
    return platform::safety::SafetyNoticeRegions::requiresNotice(languageCode_, code);
}

// Uses the guessed region, matching the test for the small view; the full controller below uses
// the selected one.
std::shared_ptr<platform::ui::View> LegalAndRegulatoryManager::getMiniView() {
    return SafetyAndHandlingMiniView::make(languageCode_, suggestedCountryCode());
}

std::shared_ptr<PelwickViewController> LegalAndRegulatoryManager::getFullViewController() {
    return std::make_shared<SafetyAndHandlingInformationViewController>(languageCode_, selectedCountryCode());
}

// Makes the presenter on first use, under the lock so that two threads can't each make one. The
// delegate is a weak pointer to this manager, which therefore has to be owned by a shared_ptr by
// then.
std::shared_ptr<platform::safety::SafetySettingsPresenter> LegalAndRegulatoryManager::safetySettingsPresenter() {
    std::lock_guard lock(mutex_);
    if (!presenter_) {
        presenter_ = std::make_shared<platform::safety::SafetySettingsPresenter>(context_);
        presenter_->setDelegate(weak_from_this());
    }
    return presenter_;
}

void LegalAndRegulatoryManager::setSafetySettingsPresenter(
    std::shared_ptr<platform::safety::SafetySettingsPresenter> presenter) {
    std::lock_guard lock(mutex_);
    presenter_ = std::move(presenter);
}

// Answers through the completion, from the cheapest check to the costliest. The two early exits
// call it directly on the calling thread, and the presenter is asked only when both checks let the
// person through.
void LegalAndRegulatoryManager::decideSafetySettings(std::function<void(bool)> completion) {
    const auto seenVersion = perUserState_.lastSeenAgeRangeSelectionProductVersion();
    if (seenVersion && !seenVersion->empty()) {
        HXLog("User has already seen age range selection, not showing again");
        return completion(false);
    }
    // Either condition is enough to go on: a new account passes, and so does an older one with the
    // post-migration launch. Only when both are false is the flow skipped.
    if (!perUserState_.isNewUserAccount() && !perUserState_.miniDrummetLaunchedPostMigration()) {
        HXLog("Skipping safety settings, user is not new user or post migration");
        return completion(false);
    }
    safetySettingsPresenter()->shouldPresent(
        *context_, [completion = std::move(completion)](std::optional<bool> present, std::optional<platform::Error> error) {
            // The answer counts only when it is present and comes without an error. Anything else
            // is logged and becomes false, so setup goes on without the flow. When neither value
            // is given, a substitute error is built for the log.
            if (present && !error) {
                HXLog(fmt::format("Should present safety settings: {}", flag(*present)));
                return completion(*present);
            }
            const platform::Error failure = error.value_or(platform::Error("SafetySettings", 0));
            HXLogFault("Error determining if should present safety settings flow: " + HXSafeErrorString(&failure));
            completion(false);
        });
}

void LegalAndRegulatoryManager::shouldPresentSafetySettingsFlowWithCompletionHandler(std::function<void(bool)> completion) {
    // The queued block holds the manager strongly, so it lives until the decision has been
    // started. The caller must not expect the completion on its own thread.
    auto self = shared_from_this();
    platform::DispatchQueue::global()->async([self, completion = std::move(completion)]() mutable {
        self->decideSafetySettings(std::move(completion));
    });
}

// Completed is simply the opposite of needing to present, so it is also true when the flow was
// skipped or the presenter's check failed.
void LegalAndRegulatoryManager::hasCompletedRequiredRegulatoryFlowsWithCompletionHandler(
    std::function<void(bool)> completion) {
    shouldPresentSafetySettingsFlowWithCompletionHandler([completion = std::move(completion)](bool present) {
        if (present) HXLog("Regulatory item safety settings not completed");
        completion(!present);
    });
}

void LegalAndRegulatoryManager::safetySettingsDidFinish(const std::optional<platform::safety::SafetySettingsResult>& result,
                                                        const std::optional<platform::Error>& error) {
    // Returns before the version is stored, so after an error the flow can still be offered again.
    if (error) {
        HXLogFault("Error from SafetySettingsDidFinish: " + HXSafeErrorString(&*error));
        return;
    }
    // Stored for a finish without an error, even if the result is missing or says the settings
    // weren't applied. The write to defaults has to follow the setter, or the new value wouldn't
    // be in what is saved.
    perUserState_.setLastSeenAgeRangeSelectionProductVersion(HXPerUserState::currentSystemProductVersion());
    perUserState_.writeToDefaults();
    if (result && result->isSafetySettingsApplied) didApplySafetySettings_ = true;
}

// Only ranges 1 and 2 give false. Range 3 gives true, and so do 0 and unlisted values such as 7,
// but those are logged as faults first. A new range needs its own case here, or it will count as
// adult.
bool LegalAndRegulatoryManager::isUserAdult() const {
    const long range = context_->userAgeRange();
    switch (range) {
        case 1:
        case 2:
            return false;
        case 3:
            return true;
        case 0:
            HXLogFault("Unknown age range");
            return true;
        default:
            HXLogFault(fmt::format("Unknown value returned from userAgeRange: {}", range));
            return true;
    }
}
