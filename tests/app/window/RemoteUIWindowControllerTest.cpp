// A host of remote interface content works through the setup window's
// controller (QVRemoteUIWindowControllerProtocol): the full-window view is
// shown over the pane once, hidden once, and refused while a greeting or
// closing screen is up.

#include "ShieldsTestSupport.h"

#include "app/window/QVRemoteUIWindowControllerProtocol.h"
#include "platform/greeting/WelcomeView.h"

namespace shieldstest {
namespace {

class RemoteUIWindowControllerTest : public ShieldsTest {};

TEST_F(RemoteUIWindowControllerTest, DisplayASecondDisplayHideAndASecondHide) {
    start();
    QVRemoteUIWindowControllerProtocol& host = *controller;
    auto view = host.remoteUIContentView();
    ASSERT_NE(view, nullptr);

    host.displayRemoteUIView();
    EXPECT_TRUE(logged("Displaying remote UI content"));
    EXPECT_TRUE(controller->displayingRemoteUIContentView());
    auto& content = *setupWindow()->contentView();
    ASSERT_EQ(view->superview(), &content);
    EXPECT_EQ(content.subviews().back(), view) << "above the pane and its buttons";
    idle();
    EXPECT_EQ(view->frame(), content.bounds());

    host.displayRemoteUIView();
    EXPECT_EQ(loggedCount("Displaying remote UI content"), 1u);
    EXPECT_TRUE(logged("Already displaying remote UI content. Not going to display again"));

    host.hideRemoteUIView();
    EXPECT_TRUE(logged("Hiding remote UI content"));
    EXPECT_FALSE(controller->displayingRemoteUIContentView());
    EXPECT_EQ(view->superview(), nullptr);
    host.hideRemoteUIView();
    EXPECT_TRUE(logged("Not currently displaying remote UI content. Not attempting to hide."));

    // Shown again after a hide.
    host.displayRemoteUIView();
    EXPECT_EQ(loggedCount("Displaying remote UI content"), 2u);
    EXPECT_EQ(view->superview(), &content);
}

TEST_F(RemoteUIWindowControllerTest, RefusedWhileTheWelcomeViewIsUp) {
    start();
    ASSERT_EQ(bookends, controller->bookendViews()) << "the screens share the controller's bookends";
    bookends->welcomeView = std::make_shared<platform::greeting::WelcomeView>();
    controller->displayRemoteUIView();
    EXPECT_TRUE(loggedFault("Currently displaying welcome view, not displaying remote UI"));
    EXPECT_FALSE(controller->displayingRemoteUIContentView());
    EXPECT_EQ(controller->remoteUIContentView()->superview(), nullptr);

    // Once the welcome view is gone the content comes up.
    bookends->welcomeView.reset();
    controller->displayRemoteUIView();
    EXPECT_TRUE(controller->displayingRemoteUIContentView());
}

}  // namespace
}  // namespace shieldstest
