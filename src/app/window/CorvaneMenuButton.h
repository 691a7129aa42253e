#pragma once
// The button of the maker menu: the maker's logo character in white, without
// a border, that dims to alpha 0.6 while it is held down. Main thread.

#include "platform/ui/Subscription.h"
#include "platform/ui/controls/Button.h"

#include <string>

class CorvaneMenuButton : public platform::ui::Button {
public:
    // The maker's logo character.
    static constexpr const char* kLogoGlyph = "\u2756";
    static constexpr double kFontSize = 20.0;
    static constexpr double kHighlightedAlpha = 0.6;

    // `accessibilityIdentifier` is the localised name of the menu.
    explicit CorvaneMenuButton(const std::string& accessibilityIdentifier);

    std::string kindName() const override { return "CorvaneMenuButton"; }

private:
    platform::ui::Subscription highlighting_;
};
