#pragma once
// The appearance pane: three choices (light, dark, automatic) that change the
// appearance of the running session at once. The choice that is on is
// disabled (it cannot be chosen again); the pane follows the theme when it is
// changed elsewhere (in this process, or written by another one), and ignores
// clicks while a light/dark transition runs. Each choice shows its framed
// preview; the choice that is on shows it with the accent ring.
//
// Main thread.

#include "app/panes/PelwickViewController.h"
#include "platform/appearance/InterfaceThemeWatcher.h"
#include "platform/notify/NotificationToken.h"

#include <memory>

namespace platform::ui {
class Button;
class TextField;
}  // namespace platform::ui

class HXAppearanceViewController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "Appearance";
    static constexpr const char* kLightButton = "AppearanceLightButton";
    static constexpr const char* kDarkButton = "AppearanceDarkButton";
    static constexpr const char* kAutoButton = "AppearanceAutoButton";
    // Theme numbers of the choices.
    static constexpr int kLight = 0;
    static constexpr int kDark = 1;
    static constexpr int kAuto = 2;

    HXAppearanceViewController();
    ~HXAppearanceViewController() override;

    void goToLight() { transitionToTheme(kLight); }
    void goToDark() { transitionToTheme(kDark); }
    void goToAuto();
    void appearanceThemeChanged();
    bool transitioning() const { return transitioning_; }

    // The choice that is on now (kLight, kDark or kAuto).
    int chosenTheme() const;

    void forwardPaneWithHandler(NavigationHandler handler) override { handler(*this, true); }
    void willBecomeVisible() override;
    void didBecomeVisible() override;
    std::optional<bool> requiresExpandedContainerView() const override { return true; }

    platform::ui::Button& lightButton() { return *buttons_[kLight]; }
    platform::ui::Button& darkButton() { return *buttons_[kDark]; }
    platform::ui::Button& autoButton() { return *buttons_[kAuto]; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    void transitionToTheme(int theme);
    void setButtonsEnabled(bool enabled);
    void preparePreviews();

    bool transitioning_ = false;
    bool configured_ = false;
    std::shared_ptr<platform::ui::Button> buttons_[3];
    std::shared_ptr<platform::ui::TextField> labels_[3];
    platform::NotificationToken themeObservation_;
    std::unique_ptr<platform::appearance::InterfaceThemeWatcher> themeWatcher_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
