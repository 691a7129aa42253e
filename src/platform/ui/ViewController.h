#pragma once
// Owns a view, made on first use: from the interface builder registered
// under the controller's interface name, else by loadView() (a plain view
// by default); viewDidLoad() follows once. Controllers take part in the
// responder chain, so a pane can sit between its view and its container.

#include "platform/ui/Responder.h"

#include <memory>
#include <string>

namespace platform::ui {

class View;

class ViewController : public Responder {
public:
    explicit ViewController(std::string interfaceName = {});
    ~ViewController() override;

    View& view();
    std::shared_ptr<View> sharedView();
    bool isViewLoaded() const { return static_cast<bool>(view_); }
    void setView(std::shared_ptr<View> view);
    const std::string& interfaceName() const { return interfaceName_; }

protected:
    // Makes the view when no interface builder is registered for the name.
    virtual std::shared_ptr<View> loadView();
    virtual void viewDidLoad() {}

private:
    void ensureView();
    std::string interfaceName_;
    std::shared_ptr<View> view_;
};

}  // namespace platform::ui
