#pragma once
// The base of the four multilingual flow items (summary, languages,
// keyboards, dictation). It decides from the working locale and from the
// languages a nearby device handed over whether multilingual setup is needed
// at all; each item adds when its own pane runs and what leaving it commits
// to the multilingual model.
//
// Threads: the flow asks needsToRun() and flowItemCompleted() on its own
// threads; the panes are made and read on the main thread.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class MultilingualManagerProtocol;
class ProximitySetupManagerProtocol;

class MultilingualBaseFlowItem : public HXFlowItem {
public:
    MultilingualBaseFlowItem(std::shared_ptr<MultilingualManagerProtocol> multilingualManager,
                             std::shared_ptr<ProximitySetupManagerProtocol> proximityManager,
                             std::optional<std::string> testLocale = std::nullopt);

    // Setup types of every multilingual item: a first boot with no secondary type.
    static std::vector<HXPrimaryType> supportedPrimaryTypes();
    static std::vector<HXSecondaryType> supportedSecondaryTypes();

    // The locale of the decision: the test locale, the debug value
    // "SimulateLocale", else the process's current locale.
    std::string locale() const;
    std::optional<bool> requiresMultilingual() const { return requiresMultilingual_; }
    std::optional<bool> requiresInputSelection() const { return requiresInputSelection_; }
    // The nearby device's languages, when they are a checked list.
    std::optional<std::vector<std::string>> proximityLanguages() const;
    // Two or more checked languages from the nearby device.
    bool hasProximityLanguages() const;

    void needsToRun(NeedsToRunReply reply) override;

protected:
    // The base decision, which also sets the two requirements.
    bool baseNeedsToRun();
    MultilingualManagerProtocol& manager() const { return *multilingualManager_; }
    const std::shared_ptr<MultilingualManagerProtocol>& sharedManager() const { return multilingualManager_; }

    // The descriptor of an item class with a (manager, proximity) constructor.
    template <typename Item>
    static HXFlowItemDescriptor descriptorFor(HXFlowItemKind kind, PelwickSkipKey skipKey);

private:
    std::shared_ptr<MultilingualManagerProtocol> multilingualManager_;
    std::shared_ptr<ProximitySetupManagerProtocol> proximityManager_;
    std::optional<std::string> testLocale_;
    std::optional<bool> requiresMultilingual_;
    std::optional<bool> requiresInputSelection_;
};

// Builds the item from the state object; nothing without a multilingual model.
std::shared_ptr<HXFlowItem> makeMultilingualItem(
    const std::shared_ptr<SetupStateManager>& state,
    const std::function<std::shared_ptr<HXFlowItem>(std::shared_ptr<MultilingualManagerProtocol>,
                                                    std::shared_ptr<ProximitySetupManagerProtocol>)>& make);

template <typename Item>
HXFlowItemDescriptor MultilingualBaseFlowItem::descriptorFor(HXFlowItemKind kind, PelwickSkipKey skipKey) {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = kind;
    descriptor.supportedPrimaryTypes = supportedPrimaryTypes();
    descriptor.supportedSecondaryTypes = supportedSecondaryTypes();
    descriptor.skipKey = skipKey;
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) {
        return makeMultilingualItem(state, [](auto manager, auto proximity) -> std::shared_ptr<HXFlowItem> {
            return std::make_shared<Item>(std::move(manager), std::move(proximity));
        });
    };
    return descriptor;
}
