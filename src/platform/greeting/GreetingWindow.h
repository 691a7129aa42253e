#pragma once
// The full-screen window of the greeting, made for one screen. It covers the
// screen, can become key, and is dismissed when a welcome view inside its
// content has animated out: it then orders itself out and posts
// kDidDismissNotification with itself as sender. The owner sets its level
// and content. Main thread.

#include "platform/notify/NotificationToken.h"
#include "platform/ui/Window.h"

namespace platform::ui {
class Screen;
}

namespace platform::greeting {

class GreetingWindow : public ui::Window {
public:
    static constexpr const char* kDidDismissNotification = "GreetingWindowDidDismissNotification";

    explicit GreetingWindow(const ui::Screen& screen);

    bool canBecomeKey() const override { return true; }
    bool isDismissed() const { return dismissed_; }

private:
    void welcomeViewDismissed(const void* sender);

    NotificationToken welcomeDismissals_;
    bool dismissed_ = false;
};

}  // namespace platform::greeting
