#pragma once
// One entry of a template view's bullet list.

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

#include <optional>
#include <string>

namespace platform::ui {

struct OnboardingBulletItem {
    std::string title;
    std::string description;
    // A system symbol by name, tinted; or an image of the pane, untinted.
    std::string symbolName;
    std::optional<Color> symbolTint;
    Image image;
    std::string statusText;
};

}  // namespace platform::ui
