#pragma once
// What a host of remote interface content asks of the setup window: a
// full-window view to fill (800 x 600), shown over the pane and its buttons
// between displayRemoteUIView() and hideRemoteUIView(). Main thread.

#include <memory>

namespace platform::ui {
class View;
}

class QVRemoteUIWindowControllerProtocol {
public:
    virtual ~QVRemoteUIWindowControllerProtocol() = default;
    virtual void displayRemoteUIView() = 0;
    virtual void hideRemoteUIView() = 0;
    virtual std::shared_ptr<platform::ui::View> remoteUIContentView() const = 0;
};
