#pragma once
// Shows the window controller's full-window view for remote interface
// content over the setup window's container, and hides it again. Refused
// while a greeting or closing screen (a welcome view) is up, and when it is
// already shown. Main thread.

#include "app/window/QVRemoteUIWindowControllerProtocol.h"
#include "platform/ui/LayoutConstraint.h"

#include <memory>

class PelwickWindowController;
struct PelwickBookendViews;

class PelwickRemoteUIContentController : public QVRemoteUIWindowControllerProtocol {
public:
    PelwickRemoteUIContentController(std::weak_ptr<PelwickWindowController> windowController,
                                     std::shared_ptr<PelwickBookendViews> bookends);

    void displayRemoteUIView() override;
    void hideRemoteUIView() override;
    std::shared_ptr<platform::ui::View> remoteUIContentView() const override;
    bool displayingRemoteUIContentView() const { return displaying_; }

private:
    std::weak_ptr<PelwickWindowController> windowController_;
    std::shared_ptr<PelwickBookendViews> bookends_;
    platform::ui::ConstraintList pinned_;
    bool displaying_ = false;
};
