// The full-window view for remote interface content: shown over the
// container once, hidden once, and refused while a welcome view is up.

#include "ShieldsTestSupport.h"

#include "app/window/PelwickRemoteUIContentController.h"
#include "platform/greeting/WelcomeView.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"

namespace shieldstest {
namespace {

class RemoteUIContentTest : public ShieldsTest {};

TEST_F(RemoteUIContentTest, ShownOverTheContainerAndHiddenAgain) {
    start();
    // Built by hand around the fixture's window controller and bookends, so each test begins with
    // nothing displayed.
    PelwickRemoteUIContentController remote(controller, bookends);
    auto view = remote.remoteUIContentView();
    ASSERT_NE(view, nullptr);
    remote.displayRemoteUIView();
    EXPECT_TRUE(logged("Displaying remote UI content"));
    EXPECT_TRUE(remote.displayingRemoteUIContentView());
    auto& content = *setupWindow()->contentView();
    ASSERT_EQ(view->superview(), &content);
    // The last subview lies above the ones before it, which puts the remote content over the
    // container.
    EXPECT_EQ(content.subviews().back(), view);
    // The frame is read only after an idle turn, which gives layout the chance to stretch the view
    // to the window's 800 by 600.
    idle();
    EXPECT_EQ(view->frame(), platform::ui::Rect(0, 0, 800, 600));

    remote.displayRemoteUIView();
    EXPECT_TRUE(logged("Already displaying remote UI content. Not going to display again"));
    remote.hideRemoteUIView();
    EXPECT_TRUE(logged("Hiding remote UI content"));
    EXPECT_EQ(view->superview(), nullptr);
    // Showing and hiding twice in a row is allowed: the repeated call logs a line and changes
    // nothing.
    remote.hideRemoteUIView();
    EXPECT_TRUE(logged("Not currently displaying remote UI content. Not attempting to hide."));
}

TEST_F(RemoteUIContentTest, RefusedWhileAWelcomeViewIsUp) {
    start();
    // The welcome view is in place before the display request, which is then refused with a fault.
    // The content view exists all the same but never gets a superview.
    bookends->welcomeView = std::make_shared<platform::greeting::WelcomeView>();
    PelwickRemoteUIContentController remote(controller, bookends);
    remote.displayRemoteUIView();
    EXPECT_TRUE(loggedFault("Currently displaying welcome view, not displaying remote UI"));
    EXPECT_FALSE(remote.displayingRemoteUIContentView());
    EXPECT_EQ(remote.remoteUIContentView()->superview(), nullptr);
}

}  // namespace
}  // namespace shieldstest
