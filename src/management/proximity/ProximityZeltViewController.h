#pragma once
// The pane that hosts the nearby-device enrollment screen. The platform's
// enrollment manager draws the screen (its template view, put in the
// window's container) and the sheets it asks the pane to present; the pane
// mirrors the manager's navigation state onto the window's buttons while it
// is visible, and clears the container's background when it leaves. Its
// forward button reads "Back": pressing it abandons the enrollment.
//
// Main thread, except the manager's property changes, which may come on any
// thread: every reaction to them is scheduled on the main queue.

#include "app/panes/HXSecondPartyHostViewController.h"
#include "flow/neighbours/ProximityZeltEnrollmentManagerProtocol.h"
#include "platform/ui/Color.h"
#include "platform/ui/Subscription.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class ViewController;
class Window;
}  // namespace platform::ui

class ProximityZeltViewController : public HXSecondPartyHostViewController,
                                    public ProximityZeltEnrollmentPresentationDelegate {
public:
    static constexpr const char* kIdentifier = "ProximityZelt";
    static constexpr const char* kInterfaceName = "ProximityZeltView";
    // The context of the pane's observations of the manager.
    static constexpr const char* kObservationContext = "ProximityZeltContext";
    // The observed properties, by key path.
    static constexpr const char* kForwardHiddenKeyPath = "isForwardNavigateItemHidden";
    static constexpr const char* kBackwardHiddenKeyPath = "isBackwardNavigateItemHidden";
    static constexpr const char* kLinkHiddenKeyPath = "isLinkNavigateItemHidden";
    static constexpr const char* kStatusMessageKeyPath = "statusMessage";
    static constexpr const char* kBackgroundColorKeyPath = "billboardBackgroundColor";

    explicit ProximityZeltViewController(std::shared_ptr<ProximityZeltEnrollmentManagerProtocol> enrollmentManager);
    // initWithEnrollmentManager: the pane as the manager's host and
    // presentation delegate, with the manager's template view.
    static std::shared_ptr<ProximityZeltViewController> make(
        std::shared_ptr<ProximityZeltEnrollmentManagerProtocol> enrollmentManager);
    // The interface file: the host view (the screen itself is the template).
    static std::shared_ptr<platform::ui::View> buildView(platform::ui::ViewController& owner);

    const std::shared_ptr<ProximityZeltEnrollmentManagerProtocol>& enrollmentManager() const {
        return enrollmentManager_;
    }

    void willBecomeVisible() override;
    void didBecomeInvisible() override;
    void secondPartyHasNewTemplate() override;
    void forwardFromSecondPartyWithHandler(NavigationHandler handler) override;
    void proximityZeltEnrollmentManagerNeedsToDisplayViewController(
        std::shared_ptr<platform::ui::ViewController> viewController) override;

    void updateButtonVisibility();
    void updateStatusMessage();
    void updateBackgroundColor(const std::optional<platform::ui::Color>& color);

    static std::vector<std::string> observedKeyPaths();
    void beginObserving();
    void endObserving();
    bool isObserving() const { return !observations_.empty(); }
    void observeValueForKeyPath(const std::string& keyPath, const std::string& context);

    // The view controllers shown as sheets now (the last one on top).
    std::vector<std::shared_ptr<platform::ui::ViewController>> presentedViewControllers() const;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    struct PresentedSheet {
        std::shared_ptr<platform::ui::ViewController> viewController;
        std::shared_ptr<platform::ui::Window> window;
    };
    std::weak_ptr<ProximityZeltViewController> weakSelf();
    void dismissPresentedViewControllers();
    void presentAsSheet(std::shared_ptr<platform::ui::ViewController> viewController);
    platform::ui::Subscription observe(const std::string& keyPath);

    const std::shared_ptr<ProximityZeltEnrollmentManagerProtocol> enrollmentManager_;
    std::vector<platform::ui::Subscription> observations_;
    std::vector<PresentedSheet> presented_;
};
