/*
 * Listens for welcome views that have finished fading out and closes the window when the sender
 * lies in its own content. The sender is only compared by address while the view tree is searched,
 * never dereferenced.
 */
#include "platform/greeting/GreetingWindow.h"

#include "platform/greeting/WelcomeView.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Screen.h"

namespace platform::greeting {

namespace {

bool holdsView(const ui::View& root, const void* view) {
    if (&root == view) return true;
    for (const auto& child : root.subviews())
        if (holdsView(*child, view)) return true;
    return false;
}

}  // namespace

GreetingWindow::GreetingWindow(const ui::Screen& screen) : ui::Window(screen.frame(), ui::Borderless) {
    canBecomeVisibleWithoutLogin.set(true);
    backgroundColor.set(ui::Color::black());
    accessibilityIdentifier.set("GreetingWindow");
    welcomeDismissals_ = NotificationCenter::defaultCenter().addObserver(
        WelcomeView::kDidDismissNotification, nullptr, [this](const Notification& n) { welcomeViewDismissed(n.sender); });
}

void GreetingWindow::welcomeViewDismissed(const void* sender) {
    // Notices from welcome views in other windows arrive here too and are ignored.
    if (dismissed_ || !contentView() || !holdsView(*contentView(), sender)) return;
    // Set before ordering out and posting, so a further notice during either cannot dismiss the
    // window twice.
    dismissed_ = true;
    // Ordering out drops the application's reference; keep the window for the notice.
    auto keep = shared_from_this();
    orderOut();
    NotificationCenter::defaultCenter().post(kDidDismissNotification, this);
}

}  // namespace platform::greeting
