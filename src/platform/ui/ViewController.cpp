/*
 * Builds the controller's view the first time view() or sharedView() asks for it, both going
 * through ensureView().
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/Application.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/View.h"

namespace platform::ui {

ViewController::ViewController(std::string interfaceName) : interfaceName_(std::move(interfaceName)) {}
ViewController::~ViewController() = default;

void ViewController::ensureView() {
    if (view_) return;
    platform::assertMainThread("ui::ViewController::view");
    if (!interfaceName_.empty()) {
        if (auto* app = Application::current(); app && app->interfaces().hasView(interfaceName_))
            view_ = app->interfaces().buildView(interfaceName_, *this);
    }
    if (!view_) view_ = loadView();
    if (!view_) view_ = std::make_shared<View>();
    // view_ is already set here, so a viewDidLoad() override can call view() without starting a
    // second load.
    viewDidLoad();
}

View& ViewController::view() {
    ensureView();
    return *view_;
}

std::shared_ptr<View> ViewController::sharedView() {
    ensureView();
    return view_;
}

// A view set before first use makes ensureView() return at once, so neither loadView() nor
// viewDidLoad() runs for it.
void ViewController::setView(std::shared_ptr<View> view) { view_ = std::move(view); }

std::shared_ptr<View> ViewController::loadView() { return std::make_shared<View>(); }

}  // namespace platform::ui
