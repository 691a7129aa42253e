/*
 * Works out, for the flow items built on this base, whether multilingual setup is needed. A pass
 * through baseNeedsToRun() resolves the working locale, asks the locale data for two requirements,
 * stores them, and adds the nearby device's languages as a third ground to run. Derived items call
 * it first in their own needsToRun() and then read the stored requirements, which stay unset until
 * that first pass. The factory at the end builds an item from the setup state.
 */
#include "intl/multilingual/MultilingualBaseFlowItem.h"

#include "flow/neighbours/MultilingualManagerProtocol.h"
#include "flow/neighbours/ProximitySetupManagerProtocol.h"
#include "flow/state/HXDebugValues.h"
#include "flow/state/SetupStateManager.h"
#include "intl/multilingual/MultilingualLog.h"
#include "intl/multilingual/MultilingualRules.h"
#include "platform/locale/LanguageInfo.h"
#include "platform/locale/MultilingualLocaleData.h"

MultilingualBaseFlowItem::MultilingualBaseFlowItem(std::shared_ptr<MultilingualManagerProtocol> multilingualManager,
                                                   std::shared_ptr<ProximitySetupManagerProtocol> proximityManager,
                                                   std::optional<std::string> testLocale)
    : multilingualManager_(std::move(multilingualManager)),
      proximityManager_(std::move(proximityManager)),
      testLocale_(std::move(testLocale)) {}

std::vector<HXPrimaryType> MultilingualBaseFlowItem::supportedPrimaryTypes() { return {HXPrimaryType::Pelwick}; }

std::vector<HXSecondaryType> MultilingualBaseFlowItem::supportedSecondaryTypes() { return {HXSecondaryType::None}; }

std::string MultilingualBaseFlowItem::locale() const {
    // A test locale wins as soon as it is set, even over the debug value.
    if (testLocale_) return *testLocale_;
    // A debug value that is not a string is ignored, and the current locale is used.
    if (auto simulated = HXDebugInitializationDictValueForKey("SimulateLocale"))
        if (const std::string* text = simulated->stringValue()) return *text;
    return platform::locale::LanguageInfo::currentLocaleIdentifier();
}

std::optional<std::vector<std::string>> MultilingualBaseFlowItem::proximityLanguages() const {
    // No list comes back both without a proximity manager and when the check turns the settings
    // down, so callers cannot tell the two apart. The settings are read again on each call.
    if (!proximityManager_) return std::nullopt;
    return intl::checkedProximityLanguages(proximityManager_->languageSettings());
}

bool MultilingualBaseFlowItem::hasProximityLanguages() const {
    const auto languages = proximityLanguages();
    // One language leaves nothing to order: a list of one gives false, a list of two gives true.
    return languages && languages->size() >= 2;
}

bool MultilingualBaseFlowItem::baseNeedsToRun() {
    const std::string identifier = locale();
    // Both requirements are stored before the early return, so they are also set when the answer
    // is false.
    requiresMultilingual_ = platform::locale::MultilingualLocaleData::requiresMultilingualSetup(identifier);
    requiresInputSelection_ = platform::locale::MultilingualLocaleData::requiresInputSourceSelection(identifier);
    const bool proximity = hasProximityLanguages();
    if (!*requiresMultilingual_ && !*requiresInputSelection_ && !proximity) return false;
    auto word = [](bool value) { return value ? std::string("true") : std::string("false"); };
    intl::logMultilingual("Showing multilingual due to requires multilingual: " + word(*requiresMultilingual_) +
                          ", requiresInputSelection: " + word(*requiresInputSelection_) +
                          ", and hasProximityLanguages: " + word(proximity));
    return true;
}

void MultilingualBaseFlowItem::needsToRun(NeedsToRunReply reply) { reply(baseNeedsToRun()); }

std::shared_ptr<HXFlowItem> makeMultilingualItem(
    const std::shared_ptr<SetupStateManager>& state,
    const std::function<std::shared_ptr<HXFlowItem>(std::shared_ptr<MultilingualManagerProtocol>,
                                                    std::shared_ptr<ProximitySetupManagerProtocol>)>& make) {
    if (!state) return nullptr;
    auto manager = state->multilingualManager();
    // Refused here because manager() dereferences the pointer unchecked. The proximity manager may
    // be null, which proximityLanguages() allows for.
    if (!manager) return nullptr;
    return make(std::move(manager), state->proximitySetupManager());
}
