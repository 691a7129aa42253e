#pragma once
// The nearby-device account sign-in pane: it hosts the platform's
// nearby-device account-setup view, made from the phone's message session
// and the user's login password, and reacts to its single report: a sign-in
// moves on as Continue, an error (or a report of nothing) leaves as Cancel,
// so the password sign-in panes still run. The pane never enables its own
// buttons: the setup view drives the sign-in to its report.
//
// Main thread, except the report, which may come on any thread: it reaches
// the pane through a weak reference, and the window queues the navigation.

#include "app/panes/PelwickViewController.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/SecretDictionary.h"

#include <functional>
#include <memory>
#include <optional>

class HXAnalyticsManagerProtocol;
namespace platform::cloudaccounts {
class NearbyAccountSetupViewController;
struct NearbyAccountSetupContext;
struct NearbyAccountSetupReport;
}  // namespace platform::cloudaccounts

class CorvaneAccountSignInViewController : public PelwickViewController {
    struct Token {};

public:
    static constexpr const char* kIdentifier = "CorvaneAccountSignIn";
    static constexpr const char* kTimerKey = "proximityCorvaneAccountAuthenticationTime";
    static constexpr const char* kTimerDomain = "corvane.arvenel.kivora.initialsetup";

    using SetupViewMaker = std::function<std::shared_ptr<platform::cloudaccounts::NearbyAccountSetupViewController>(
        platform::cloudaccounts::NearbyAccountSetupContext)>;

    CorvaneAccountSignInViewController(Token, platform::ipc::SecretDictionary messageSession, platform::Secret localSecret,
                                       std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager,
                                       SetupViewMaker makeSetupView);
    // `makeSetupView` defaults to the platform's view over the cloud back end.
    static std::shared_ptr<CorvaneAccountSignInViewController> make(
        platform::ipc::SecretDictionary messageSession, platform::Secret localSecret,
        std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager, SetupViewMaker makeSetupView = {});

    // The settings the setup view is made from.
    static platform::cloudaccounts::NearbyAccountSetupContext setupContext(const platform::ipc::SecretDictionary& messageSession,
                                                                          const platform::Secret& localSecret);

    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() const override;
    // Refused: the pane's template is its own.
    void setTemplateView(std::shared_ptr<platform::ui::OnboardingTemplateView> templateView) override;
    void willBecomeVisible() override;

    std::shared_ptr<platform::cloudaccounts::NearbyAccountSetupViewController> setupViewController();
    // The setup view's report (any thread).
    static void handleReport(const std::weak_ptr<CorvaneAccountSignInViewController>& pane,
                             std::optional<platform::cloudaccounts::NearbyAccountSetupReport> report,
                             std::optional<platform::Error> error);

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    std::weak_ptr<CorvaneAccountSignInViewController> weakSelf();

    platform::ipc::SecretDictionary messageSession_;
    platform::Secret localSecret_;
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager_;
    SetupViewMaker makeSetupView_;
    std::shared_ptr<platform::cloudaccounts::NearbyAccountSetupViewController> setupViewController_;
    mutable std::shared_ptr<platform::ui::OnboardingTemplateView> templateView_;
};
