#pragma once
// The analytics consent pane, shared by the device-and-app analytics step
// and the cloud analytics step. Its mode, fixed at creation, decides which
// checkboxes it shows (device analytics, app analytics, cloud analytics), or
// a single line saying sharing is forced on. The pane only holds the
// person's choices; the flow items read them through the three getters.
//
// App analytics can only be chosen while device analytics is: turning device
// analytics off disables and clears the app analytics box. The stored flags
// are the truth; the boxes are reset from them each time the pane is about
// to show, so choices survive Back and forward.
//
// Main thread; the getters read stored flags and may be read from any thread.

#include "app/panes/PelwickViewController.h"
#include "platform/ui/controls/Button.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {
class TextField;
class View;
}  // namespace platform::ui

enum class AnalyticsViewControllerMode { corvaneAndThirdParty = 0, thirdPartyOnly = 1, seed = 2, cirrant = 3 };

class AnalyticsCheckboxButton : public platform::ui::Button {
public:
    enum class ButtonKind { corvaneAnalytics = 0, thirdPartyAnalytics = 1, cirrantAnalytics = 2 };

    using platform::ui::Button::Button;
    // A checkbox titled with the kind's text, its kind set, wrapping by word.
    static std::shared_ptr<AnalyticsCheckboxButton> make(ButtonKind kind, Action action);

    std::optional<ButtonKind> kind;
};

class AnalyticsViewController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "DiagnosticsAndUsage";
    // Accessibility identifiers of the boxes and of the forced-on line.
    static constexpr const char* kCorvaneAnalyticsBox = "ShareAnalyticsWithCorvane";
    static constexpr const char* kThirdPartyAnalyticsBox = "ShareAnalyticsThirdParty";
    static constexpr const char* kCirrantAnalyticsBox = "ShareCirrantAnalytics";
    static constexpr const char* kSeedForcedOnLine = "ShareAnalyticsSeedForcedOn";

    AnalyticsViewController(AnalyticsViewControllerMode mode, bool corvaneAnalyticsEnabled,
                            bool thirdPartyAnalyticsEnabled);

    AnalyticsViewControllerMode mode() const { return mode_; }
    // Absent where the mode does not offer the choice (see each).
    std::optional<bool> corvaneAnalyticsEnabled() const;    // modes 0 and 2
    std::optional<bool> thirdPartyAnalyticsEnabled() const;  // modes 0 to 2
    std::optional<bool> cirrantAnalyticsEnabled() const;     // mode 3

    void willBecomeVisible() override;

    // The action of every box: the pressed box's new state becomes its flag.
    void analyticsCheckboxPressed(platform::ui::Control& sender);
    const std::vector<std::shared_ptr<AnalyticsCheckboxButton>>& buttons() const { return buttons_; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    std::shared_ptr<platform::ui::View> makeContentArea();
    std::shared_ptr<platform::ui::View> makeRow(const std::shared_ptr<AnalyticsCheckboxButton>& button);
    void checkboxChanged(AnalyticsCheckboxButton& button);
    void syncCheckboxes();
    void setCorvaneAnalyticsEnabled(bool enabled);
    std::atomic<bool>& flagOf(AnalyticsCheckboxButton::ButtonKind kind);

    const AnalyticsViewControllerMode mode_;
    std::atomic<bool> corvaneAnalyticsEnabled_;
    std::atomic<bool> thirdPartyAnalyticsEnabled_;
    std::atomic<bool> cirrantAnalyticsEnabled_{true};
    std::vector<std::shared_ptr<AnalyticsCheckboxButton>> buttons_;
    std::shared_ptr<platform::ui::TextField> thirdPartyAnalyticsLabel_;
};
