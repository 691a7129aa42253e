/*
 * Creates the shield windows' controller, the greeting and the closing screens, links them, and
 * hands all three to the window controller.
 */
#include "ArvenelWindowSetup.h"

#include "app/window/PelwickBookendViews.h"
#include "app/window/PelwickClosingScreensController.h"
#include "app/window/PelwickGreetingController.h"
#include "app/window/PelwickShieldWindowsController.h"
#include "app/window/PelwickWindowController.h"

void ArvenelWindowSetup::configure(PelwickWindowController& controller) {
    // Throws std::bad_weak_ptr when no shared_ptr owns the controller, before anything has been
    // made.
    auto self = std::static_pointer_cast<PelwickWindowController>(controller.shared_from_this());
    // The window controller's own: it refuses remote content while a welcome view is up.
    const auto bookends = controller.bookendViews();
    auto shields = std::make_shared<PelwickShieldWindowsController>(self);
    auto greeting = std::make_shared<PelwickGreetingController>(self, shields, bookends);
    auto closing = std::make_shared<PelwickClosingScreensController>(self, shields, bookends);
    // The links have to be made before the moves below, which leave the local pointers null.
    shields->setGreetingController(greeting);
    shields->setClosingScreensController(closing);
    controller.setShieldsController(std::move(shields));
    controller.setGreetingScreen(std::move(greeting));
    controller.setClosingScreens(std::move(closing));
}
