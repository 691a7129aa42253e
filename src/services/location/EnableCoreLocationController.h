#pragma once
// The location services pane: one checkbox, off at first, for whether this
// computer may use location services, and the privacy link for location
// services. The pane only keeps the choice; its flow item switches location
// services and the automatic time zone when the pane is left.
//
// Continue with the box off asks once, in a sheet, whether to go on without
// location services: "Don't Use" goes on with them off, "Use Location
// Services" with them on (the box is left as it is). The question is asked
// at most once for the life of the pane, and never under unattended
// auto-advance. Main thread only.

#include "app/panes/PelwickViewController.h"

#include <memory>

namespace platform::ui {
class Alert;
class Button;
class Control;
}  // namespace platform::ui

class EnableCoreLocationController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "EnableCoreLocation";
    static constexpr const char* kCheckbox = "EnableCoreLocationCheckbox";
    static constexpr const char* kToggleView = "EnableCoreLocationToggleView";
    static constexpr const char* kDontUseButton = "EnableCoreLocationDontUse";
    static constexpr const char* kUseButton = "EnableCoreLocationUse";
    static constexpr const char* kPrivacyIdentifier = "corvane.onboarding.locationservices";

    EnableCoreLocationController();
    ~EnableCoreLocationController() override;

    bool enableCoreLocation() const { return enableCoreLocation_; }
    bool naggedForOptIn() const { return naggedForOptIn_; }
    bool shouldAutoAdvance() const { return shouldAutoAdvance_; }
    void setShouldAutoAdvance(bool value) { shouldAutoAdvance_ = value; }

    // The checkbox's action.
    void setCoreLocationState(platform::ui::Control& sender);
    void forwardPaneWithHandler(NavigationHandler handler) override;
    void didBecomeVisible() override;
    // The information sheet ended: nothing to do.
    void coreLocationInfoSheetDidEnd() {}

    // The opt-out question while it is shown.
    std::shared_ptr<platform::ui::Alert> confirmation() const { return confirmation_; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    void showOptOutConfirmation();

    bool enableCoreLocation_ = false;
    bool naggedForOptIn_ = false;
    bool shouldAutoAdvance_ = false;
    std::shared_ptr<platform::ui::Button> checkbox_;
    std::shared_ptr<platform::ui::Alert> confirmation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
