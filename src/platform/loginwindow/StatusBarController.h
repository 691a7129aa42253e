#pragma once
// The login window's status bar: a row of items at the top trailing corner
// of a screen (safe boot, screen sharing, battery, clock, network status,
// information, input method). Its view is a horizontal stack view whose
// trailing gravity area holds the items' views in that order; a program may
// put views of its own into the same area. The bar as a whole has an enabled
// state; each item has its own, and a view that can be hidden. Whoever shows
// the bar places its trailing edge kTrailingEdgeMargin points inside the
// screen's. The clock shows the local time and is refreshed every 30 seconds
// while the bar lives. Main thread.

#include "platform/loginwindow/StatusItemController.h"
#include "platform/ui/Property.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace platform {
class Timer;
}

namespace platform::ui {
class StackView;
class TextField;
}  // namespace platform::ui

namespace platform::loginwindow {

class StatusBarController : public ui::ViewController {
public:
    static constexpr double kTrailingEdgeMargin = 14.0;
    static constexpr double kItemSpacing = 12.0;
    static constexpr double kHeight = 28.0;

    StatusBarController();
    ~StatusBarController() override;

    ui::Property<bool> enabled;

    StatusItemController& safeBootItem() const { return *safeBoot_; }
    StatusItemController& screenSharingItem() const { return *screenSharing_; }
    StatusItemController& batteryItem() const { return *battery_; }
    StatusItemController& timeItem() const { return *time_; }
    StatusItemController& networkStatusItem() const { return *networkStatus_; }
    StatusItemController& informationItem() const { return *information_; }
    StatusItemController& inputMethodItem() const { return *inputMethod_; }
    // Every item, in the order of the bar.
    std::vector<StatusItemController*> items() const;

protected:
    // A horizontal stack view with gravity areas.
    std::shared_ptr<ui::View> loadView() override;
    // Puts the items' views into the trailing area and starts the clock.
    void viewDidLoad() override;

private:
    void refreshClock();

    std::shared_ptr<ui::TextField> clockLabel_;
    std::unique_ptr<StatusItemController> safeBoot_;
    std::unique_ptr<StatusItemController> screenSharing_;
    std::unique_ptr<StatusItemController> battery_;
    std::unique_ptr<StatusItemController> time_;
    std::unique_ptr<StatusItemController> networkStatus_;
    std::unique_ptr<StatusItemController> information_;
    std::unique_ptr<StatusItemController> inputMethod_;
    std::shared_ptr<Timer> clockTimer_;
};

}  // namespace platform::loginwindow
