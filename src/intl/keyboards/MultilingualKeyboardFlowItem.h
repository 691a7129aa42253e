#pragma once
// The keyboards flow item: runs only after the person chose to customise
// (or when a nearby device's languages still need a keyboard choice), and
// on leaving its pane forward hands the list to the model, which enables it
// and copies the input-source preferences to the machine.

#include "intl/multilingual/MultilingualBaseFlowItem.h"

class MultilingualKeyboardController;
namespace platform::inputsources {
class InputSourceService;
}

class MultilingualKeyboardFlowItem : public MultilingualBaseFlowItem {
public:
    MultilingualKeyboardFlowItem(std::shared_ptr<MultilingualManagerProtocol> multilingualManager,
                                 std::shared_ptr<ProximitySetupManagerProtocol> proximityManager,
                                 std::shared_ptr<platform::inputsources::InputSourceService> inputSources,
                                 std::optional<std::string> testLocale = std::nullopt);
    static HXFlowItemDescriptor descriptor(std::shared_ptr<platform::inputsources::InputSourceService> inputSources);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::shared_ptr<MultilingualKeyboardController> keyboardViewController();

    std::shared_ptr<platform::inputsources::InputSourceService> inputSources_;
    std::shared_ptr<MultilingualKeyboardController> pane_;
};
