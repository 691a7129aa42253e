/*
 * Builds a vertical stack with one control per carried setting, each starting from the stored
 * preference. A control's action goes through store(), which sets the preference and leaves the
 * synchronize to a serial queue. Handlers hold the controller weakly and do nothing once it is
 * gone.
 */
#include "platform/accessibility/AccessibilityOnboardingViewController.h"

#include "platform/accessibility/AccessibilityCarryOver.h"
#include "platform/accessibility/AccessibilitySettings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/PopUpButton.h"

#include <algorithm>

namespace platform::accessibility {
namespace {

// One queue for every write, so two quick changes land in order.
const std::shared_ptr<DispatchQueue>& writeQueue() {
    static const auto queue = DispatchQueue::makeSerial("corvane.accessibility.onboarding.write");
    return queue;
}

}  // namespace

AccessibilityOnboardingViewController::AccessibilityOnboardingViewController() : ui::ViewController() {}

std::shared_ptr<ui::View> AccessibilityOnboardingViewController::loadView() {
    auto stack = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    stack->alignment.set(ui::StackAlignment::Leading);
    stack->spacing.set(12);
    for (const CarriedSetting& setting : AccessibilityCarryOver::settings()) stack->addArrangedSubview(makeControl(setting));
    return stack;
}

std::shared_ptr<ui::View> AccessibilityOnboardingViewController::makeControl(const CarriedSetting& setting) {
    // The controller must already be owned by a shared_ptr, or shared_from_this() throws. Handlers
    // capture the weak pointer so that a control does not keep the controller alive. They also
    // capture `setting` by reference, so it must outlive the control, which is why loadView()
    // passes entries of the shared list and not copies.
    std::weak_ptr<AccessibilityOnboardingViewController> weak =
        std::static_pointer_cast<AccessibilityOnboardingViewController>(shared_from_this());
    const auto current = Preferences(setting.domain).value(setting.key);
    std::shared_ptr<ui::Control> control;
    if (setting.type == Value::Type::Bool) {
        auto box = ui::Button::checkbox(setting.title, [weak, &setting](ui::Control& sender) {
            if (auto self = weak.lock())
                self->store(setting, static_cast<ui::Button&>(sender).state.get() == ui::ControlState::On);
        });
        // A preference that is missing or not a boolean shows as off.
        const bool on = current && current->boolValue().value_or(false);
        box->state.set(on ? ui::ControlState::On : ui::ControlState::Off);
        control = box;
    } else {
        auto popUp = std::make_shared<ui::PopUpButton>(setting.choices);
        const std::string* chosen = current ? current->stringValue() : nullptr;
        // A stored string that is not among the choices, or no string at all, selects the last
        // choice: with three choices, a match on the second gives index 1 and no match gives 2. An
        // empty list would give -1.
        const auto found = chosen ? std::find(setting.choices.begin(), setting.choices.end(), *chosen)
                                  : setting.choices.end();
        popUp->selectedIndex.set(found == setting.choices.end() ? long(setting.choices.size()) - 1
                                                                : long(found - setting.choices.begin()));
        popUp->setAction([weak, &setting](ui::Control& sender) {
            auto self = weak.lock();
            if (!self) return;
            self->store(setting, static_cast<ui::PopUpButton&>(sender).titleOfSelectedItem());
            // Told after store(), so the choice is already set in the preferences when the
            // delegate hears of it.
            if (auto delegate = self->delegate()) delegate->didSeeAppearance();
        });
        popUp->accessibilityLabel.set(setting.title);
        control = popUp;
    }
    control->accessibilityIdentifier.set(kIdentifierPrefix + setting.key);
    return control;
}

void AccessibilityOnboardingViewController::store(const CarriedSetting& setting, Value value) {
    // This one setting also has a live copy that the interface follows, so it is updated here too.
    // `value` has to be read before the move below.
    if (setting.domain == AccessibilitySettings::kPreferenceDomain &&
        setting.key == AccessibilitySettings::kReduceTransparencyKey)
        AccessibilitySettings::shared().setReduceTransparency(value.boolValue().value_or(false));
    Preferences preferences(setting.domain);
    preferences.set(setting.key, std::move(value));
    // The block copies the domain name, so it needs neither the setting nor the controller when it
    // runs.
    writeQueue()->async([domain = setting.domain] { Preferences(domain).synchronize(); });
}

}  // namespace platform::accessibility
