/*
 * Turns the panes' outcomes into settings on the shared multilingual manager. The summary item
 * either applies all proposals or marks the setup as customized, and the language and dictation
 * items run on that mark. When a nearby device has handed over two or more languages, the
 * summary's needsToRun() applies them without showing its pane, and the two customising panes stay
 * out as well. Leaving a customising pane forward stores and applies its list, while going back
 * clears the stored choice.
 */
#include "intl/multilingual/MultilingualFlowItems.h"

#include "flow/neighbours/MultilingualManagerProtocol.h"
#include "flow/neighbours/ProximitySetupManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "intl/multilingual/MultilingualDictationController.h"
#include "intl/multilingual/MultilingualLanguageController.h"
#include "intl/multilingual/MultilingualLog.h"
#include "intl/multilingual/MultilingualManager.h"
#include "intl/multilingual/MultilingualRules.h"
#include "intl/multilingual/MultilingualSetupController.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

// Reads a pane on the main thread from a flow thread.
template <typename Result, typename Read>
Result onMain(Read read) {
    // The result type needs a default constructor. The lambda may capture the local by reference
    // because sync returns after the block has run.
    Result result;
    platform::DispatchQueue::main()->sync([&] { result = read(); });
    return result;
}

}  // namespace

bool customisingPaneRuns(bool hasProximityLanguages, bool customized, const char* proximityLogLine) {
    // The device's languages outrank the customized mark: with both true the pane is still
    // skipped, since applyProximityLanguages() may itself have set that mark.
    if (hasProximityLanguages) {
        intl::logMultilingual(proximityLogLine);
        return false;
    }
    return customized;
}

// --- summary ----------------------------------------------------------------------

HXFlowItemDescriptor MultilingualExpressFlowItem::descriptor() {
    auto descriptor = descriptorFor<MultilingualExpressFlowItem>(HXFlowItemKind::MultilingualExpress,
                                                                 PelwickSkipKey::ExpressLanguage);
    // A static hook, so it works from the state object and not from an item; the other two
    // descriptors here set none.
    descriptor.flowItemSkipped = &MultilingualExpressFlowItem::flowItemSkipped;
    return descriptor;
}

void MultilingualExpressFlowItem::flowItemSkipped(FlowItemSkipReason reason, SetupStateManager& state) {
    auto proximity = state.proximitySetupManager();
    const auto languages =
        proximity ? intl::checkedProximityLanguages(proximity->languageSettings()) : std::nullopt;
    // Both conditions must hold to keep the mark. Two languages with any reason other than none
    // still clear it, and so does one language with reason none.
    if (languages && languages->size() >= 2 && reason == FlowItemSkipReason::none) {
        intl::logMultilingual("Not setting customized to false, as some customization may be needed");
        return;
    }
    intl::logMultilingual("Setting multilingual manager customized to false because it was skipped");
    if (auto manager = state.multilingualManager()) manager->setCustomized(false);
}

std::shared_ptr<PelwickViewController> MultilingualExpressFlowItem::viewController() {
    // Not guarded by the mutex, so the pane must be asked for on the main thread.
    if (!pane_) {
        pane_ = std::make_shared<MultilingualSetupController>();
        pane_->setMultilingualManager(sharedManager());
        pane_->view();
    }
    return pane_;
}

// Answering has a side effect: with two or more device languages they are applied before the
// reply, and the reply is false because the summary has nothing left to ask.
void MultilingualExpressFlowItem::needsToRun(NeedsToRunReply reply) {
    if (!baseNeedsToRun()) return reply(false);
    const auto languages = proximityLanguages();
    if (!languages || languages->size() < 2) return reply(true);
    applyProximityLanguages(*languages);
    reply(false);
}

void MultilingualExpressFlowItem::applyProximityLanguages(const std::vector<std::string>& languages) {
    // The snapshot pairs the device's list with the manager's present order. If the device's list
    // goes from [en, fr] to [en, de], the comparison below fails and the languages are applied
    // again. The requirement is the one baseNeedsToRun() has just stored.
    AppliedInputs inputs{locale(), languages,
                         MultilingualManager::languageListFromLanguageDictionaries(
                             manager().orderedLanguagesForCurrentLocale()),
                         requiresInputSelection().value_or(false)};
    {
        // The lock covers the comparison alone and is released before the manager is called, so no
        // manager call runs under it.
        std::lock_guard lock(mutex_);
        if (applied_ && *applied_ == inputs) return;
    }
    // The order goes in first, because the apply calls below take no list of their own.
    manager().setLanguageOrder(platform::Array(languages.begin(), languages.end()));
    if (inputs.requiresInputSelection) {
        // Input sources still have to be chosen, so the setup stays customized and just the
        // language and dictation settings are applied. The other branch applies keyboards along
        // with them.
        manager().setCustomized(true);
        manager().applyLanguageSettings();
        manager().applyDictationSettings();
    } else {
        manager().setCustomized(false);
        manager().applyLanguageKeyboardDictationSettings();
    }
    // The order now holds the device's languages: the next pass finds the same
    // inputs unless the locale, the device's list or the order changed.
    inputs.order =
        MultilingualManager::languageListFromLanguageDictionaries(manager().orderedLanguagesForCurrentLocale());
    std::lock_guard lock(mutex_);
    applied_ = std::move(inputs);
}

void MultilingualExpressFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                                    CompletionReply reply) {
    // Continue accepts the proposals as they are. Every other navigation type, Back included,
    // leaves the setup customized and applies nothing, so the customising panes can run.
    if (navigationType == PelwickWindowControllerNavigationType::Next) {
        manager().setCustomized(false);
        manager().applyLanguageKeyboardDictationSettings();
    } else {
        manager().setCustomized(true);
    }
    reply(defaultFlowCompletionAction(navigationType));
}

// --- languages ------------------------------------------------------------------

HXFlowItemDescriptor MultilingualLanguageFlowItem::descriptor() {
    return descriptorFor<MultilingualLanguageFlowItem>(HXFlowItemKind::MultilingualLanguage, PelwickSkipKey::Language);
}

std::shared_ptr<MultilingualLanguageController> MultilingualLanguageFlowItem::languageViewController() {
    // Both viewController() and the completion step come through here, so whichever asks first
    // builds the pane and the other gets the same one.
    if (!pane_) {
        pane_ = std::make_shared<MultilingualLanguageController>();
        pane_->setMultilingualManager(sharedManager());
        pane_->view();
    }
    return pane_;
}

std::shared_ptr<PelwickViewController> MultilingualLanguageFlowItem::viewController() {
    return languageViewController();
}

void MultilingualLanguageFlowItem::needsToRun(NeedsToRunReply reply) {
    // The base decision comes first: a customized mark left from an earlier pass cannot bring the
    // pane up when setup is not needed.
    if (!baseNeedsToRun()) return reply(false);
    reply(customisingPaneRuns(hasProximityLanguages(), manager().customized(),
                              "Skipping language customization as it was set via proximity"));
}

void MultilingualLanguageFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                                     CompletionReply reply) {
    if (navigationType == PelwickWindowControllerNavigationType::Back) {
        // Clearing the order drops this pane's choice from the manager. No settings are applied on
        // the way back.
        manager().setLanguageOrder(std::nullopt);
    } else {
        // The pane is fetched inside the block, so that if it does not exist yet it is also
        // created on the main thread.
        auto languages = onMain<platform::Array>([this] { return languageViewController()->selectedLanguages(); });
        manager().setLanguageOrder(std::move(languages));
        manager().applyLanguageSettings();
    }
    reply(defaultFlowCompletionAction(navigationType));
}

// --- dictation ------------------------------------------------------------------

HXFlowItemDescriptor MultilingualDictationFlowItem::descriptor() {
    return descriptorFor<MultilingualDictationFlowItem>(HXFlowItemKind::MultilingualDictation,
                                                        PelwickSkipKey::SpokenLanguage);
}

std::shared_ptr<MultilingualDictationController> MultilingualDictationFlowItem::dictationViewController() {
    // Built once and then kept, so the completion step reads the same list the person edited.
    if (!pane_) {
        pane_ = std::make_shared<MultilingualDictationController>();
        pane_->setMultilingualManager(sharedManager());
        pane_->view();
    }
    return pane_;
}

std::shared_ptr<PelwickViewController> MultilingualDictationFlowItem::viewController() {
    return dictationViewController();
}

void MultilingualDictationFlowItem::needsToRun(NeedsToRunReply reply) {
    // Same order of checks as the languages item: need for setup, then the device's languages,
    // then the customized mark.
    if (!baseNeedsToRun()) return reply(false);
    reply(customisingPaneRuns(hasProximityLanguages(), manager().customized(),
                              "Skipping dictation customization as it was set via proximity"));
}

void MultilingualDictationFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                                      CompletionReply reply) {
    if (navigationType == PelwickWindowControllerNavigationType::Back) {
        // Unset is not the same as an empty list: it withdraws the choice, where an empty list
        // would be a choice of no languages.
        manager().setPreferredDictationLanguages(std::nullopt);
    } else {
        // The list is copied out on the main thread, and the manager is then called back on the
        // flow's thread.
        auto languages = onMain<platform::Array>(
            [this] { return dictationViewController()->activeDictactionLanguageList(); });
        manager().setPreferredDictationLanguages(std::move(languages));
        manager().applyDictationSettings();
    }
    reply(defaultFlowCompletionAction(navigationType));
}
