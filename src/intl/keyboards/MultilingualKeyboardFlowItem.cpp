/*
 * Runs the keyboard step of the flow: it decides whether the pane is needed, builds the pane once
 * on demand and passes the pane's list to the manager. descriptor supplies a factory that makes
 * the item from the flow's state. The list lives in the pane until flowItemCompleted reads it, so
 * the same pane has to serve both display and completion.
 */
#include "intl/keyboards/MultilingualKeyboardFlowItem.h"

#include "flow/neighbours/MultilingualManagerProtocol.h"
#include "intl/keyboards/MultilingualKeyboardController.h"
#include "intl/multilingual/MultilingualLog.h"
#include "platform/dispatch/DispatchQueue.h"

MultilingualKeyboardFlowItem::MultilingualKeyboardFlowItem(
    std::shared_ptr<MultilingualManagerProtocol> multilingualManager,
    std::shared_ptr<ProximitySetupManagerProtocol> proximityManager,
    std::shared_ptr<platform::inputsources::InputSourceService> inputSources, std::optional<std::string> testLocale)
    : MultilingualBaseFlowItem(std::move(multilingualManager), std::move(proximityManager), std::move(testLocale)),
      inputSources_(std::move(inputSources)) {}

HXFlowItemDescriptor MultilingualKeyboardFlowItem::descriptor(
    std::shared_ptr<platform::inputsources::InputSourceService> inputSources) {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::MultilingualKeyboard;
    descriptor.supportedPrimaryTypes = supportedPrimaryTypes();
    descriptor.supportedSecondaryTypes = supportedSecondaryTypes();
    descriptor.skipKey = PelwickSkipKey::Keyboard;
    // The factory holds its own shared pointer to the service, which keeps the service alive for
    // as long as the descriptor can still make items.
    descriptor.make = [inputSources](const std::shared_ptr<SetupStateManager>& state) {
        return makeMultilingualItem(state, [&](auto manager, auto proximity) -> std::shared_ptr<HXFlowItem> {
            return std::make_shared<MultilingualKeyboardFlowItem>(std::move(manager), std::move(proximity),
                                                                  inputSources);
        });
    };
    return descriptor;
}

std::shared_ptr<MultilingualKeyboardController> MultilingualKeyboardFlowItem::keyboardViewController() {
    // Made once and then reused; a second pane would lose the rows the person edited in the first.
    if (!pane_) {
        pane_ = std::make_shared<MultilingualKeyboardController>(inputSources_);
        pane_->setMultilingualManager(sharedManager());
        pane_->view();
    }
    return pane_;
}

std::shared_ptr<PelwickViewController> MultilingualKeyboardFlowItem::viewController() {
    return keyboardViewController();
}

void MultilingualKeyboardFlowItem::needsToRun(NeedsToRunReply reply) {
    if (!baseNeedsToRun()) return reply(false);
    // An unset requiresInputSelection counts as false, so languages taken from a nearby device
    // skip the pane unless a choice is explicitly required.
    if (hasProximityLanguages() && !requiresInputSelection().value_or(false)) {
        intl::logMultilingual(
            "Skipping keyboard customization as it was set via proximity, and requiresInputSelection is false");
        return reply(false);
    }
    reply(manager().customized());
}

void MultilingualKeyboardFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                                     CompletionReply reply) {
    if (navigationType == PelwickWindowControllerNavigationType::Back) {
        // Going back stores nullopt, which unlike an empty vector means that no list was given,
        // and applies no settings.
        manager().setEnabledInputSources(std::nullopt);
        return reply(defaultFlowCompletionAction(navigationType));
    }
    std::vector<platform::inputsources::InputSource> sources;
    // The pane belongs to the main thread. The call has to wait, because the block fills a local
    // by reference and the next line moves that local away.
    platform::DispatchQueue::main()->sync([&] { sources = keyboardViewController()->activeInputSourceList(); });
    manager().setEnabledInputSources(std::move(sources));
    manager().applyKeyboardSettings();
    reply(defaultFlowCompletionAction(navigationType));
}
