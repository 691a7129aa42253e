#pragma once
// One item of the login window's status bar (battery, clock, network, ...):
// a view that can be hidden and an enabled state. A disabled item still
// shows; it only stops reacting. Main thread.

#include "platform/ui/Property.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace platform::loginwindow {

class StatusItemController {
public:
    StatusItemController(std::string name, std::shared_ptr<ui::View> view);

    const std::string& name() const { return name_; }
    ui::View& view() const { return *view_; }
    const std::shared_ptr<ui::View>& sharedView() const { return view_; }

    ui::Property<bool> enabled;

private:
    std::string name_;
    std::shared_ptr<ui::View> view_;
};

}  // namespace platform::loginwindow
