/*
 * Builds a shared button with a localised title and an accessibility identifier.
 */
#include "migration/customize/SheetButton.h"

#include "migration/customize/CustomizeStrings.h"

std::shared_ptr<platform::ui::Button> makeSheetButton(const char* titleKey, const char* identifier,
                                                      std::function<void()> action) {
    // The handler drops the control argument and owns the action, which it calls as is, so the
    // caller must pass a non-empty one.
    auto button = std::make_shared<platform::ui::Button>(CustomizeStrings::localized(titleKey),
                                                         [action = std::move(action)](platform::ui::Control&) { action(); });
    button->accessibilityIdentifier.set(identifier);
    return button;
}
