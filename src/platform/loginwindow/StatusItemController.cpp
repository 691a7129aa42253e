/*
 * Gives the view the item's name as its accessibility identifier; the view must not be null.
 */
#include "platform/loginwindow/StatusItemController.h"

namespace platform::loginwindow {

StatusItemController::StatusItemController(std::string name, std::shared_ptr<ui::View> view)
    : enabled(false), name_(std::move(name)), view_(std::move(view)) {
    view_->accessibilityIdentifier.set(name_);
}

}  // namespace platform::loginwindow
