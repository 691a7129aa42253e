#pragma once
// The full safety-and-handling notice for a language and a region: with
// scrolling, its title above the notice inside the scroll area (the sheet
// of the small notice); without, the notice alone (the standalone pane,
// whose template shows the title). A Done button under a divider runs the
// dismiss action when one is given.

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class SafetyAndHandlingInformationView {
public:
    static constexpr const char* kNoticeIdentifier = "SafetyAndHandlingNotice";
    static constexpr const char* kDoneButton = "SafetyAndHandlingDoneButton";
    // The width the standalone pane's notice wraps at.
    static constexpr double kStandaloneNoticeWidth = 600;

    static std::shared_ptr<platform::ui::View> make(std::optional<std::string> language,
                                                    std::optional<std::string> region, bool requiresScrolling,
                                                    std::function<void()> dismissAction);
};
