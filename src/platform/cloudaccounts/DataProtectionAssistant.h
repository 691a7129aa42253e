#pragma once
// What the data-protection components of the platform ask of the pane that
// hosts them: the setup window's Continue button (its title, whether it is
// enabled, the action it runs while the component holds it) and a window
// for their alerts. The host fills it in; an empty member does nothing.

#include <functional>
#include <string>

namespace platform::ui {
class Window;
}

namespace platform::cloudaccounts {

struct DataProtectionAssistant {
    std::function<void(std::function<void()> action)> setNextButtonAction;
    std::function<void(bool enabled)> setNextButtonEnabled;
    std::function<void(const std::string& title)> setNextButtonTitle;
    std::function<ui::Window*()> window;
};

}  // namespace platform::cloudaccounts
