#pragma once
// The retail-demonstration pane: on a retail demonstration unit, instead of
// the usual questions, an enrollment code is entered (or none is needed),
// the demonstration package is downloaded and installed through the
// retail-demonstration service, the demonstration users the service supplies
// are created, the computer is named, the demonstration enrollment starts,
// and setup quits (through the flow item).
//
// One pane per process (sharedInstance); the service's questions are
// RetailDemoAccess's. The screens run on the main thread; the service's
// answers come on its own queue and are brought back to the main queue;
// the daemon's synchronous calls run on the serial "corvane.vtq.userCreation"
// queue.

#include "app/panes/HXSecondPartyHostViewController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Secret.h"
#include "platform/retail/RetailDemoService.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HXSAConnectionProtocol;
class QuennetConfigurationRemoteViewController;
class RetailDemoAccess;

class QuennetConfigurationViewController : public HXSecondPartyHostViewController {
public:
    static constexpr const char* kIdentifier = "QuennetActivation";
    static constexpr const char* kInterfaceName = "SecondPartyHostView";
    static constexpr const char* kUserCreationQueueLabel = "corvane.vtq.userCreation";

    // What a validation came to.
    struct Validation {
        bool answered = false;  // the service answered within its bound
        bool accepted = false;
    };

    explicit QuennetConfigurationViewController(std::shared_ptr<RetailDemoAccess> access);
    // The process's one pane, on the process's service.
    static std::shared_ptr<QuennetConfigurationViewController> sharedInstance();
    static std::shared_ptr<QuennetConfigurationViewController> make(std::shared_ptr<RetailDemoAccess> access);

    const std::shared_ptr<RetailDemoAccess>& access() const { return access_; }
    const std::shared_ptr<QuennetConfigurationRemoteViewController>& quennetRemoteView() const { return remoteView_; }

    bool quennetEnrollmentSuccess() const { return quennetEnrollmentSuccess_.load(); }
    bool retailEnrollmentDone() const { return retailEnrollmentDone_; }

    // The service's questions (RetailDemoAccess).
    bool isVitrelKitAvailable() const;
    bool isDeviceEnrolledOnGelbin() const;

    // Asks the service about the code; `reply` on the main queue. When the
    // service asks to skip the code screen the pane moves on and the code
    // counts as refused.
    void validatePasscode(const platform::Secret& code, std::function<void(Validation)> reply);
    // Downloads the package; on success creates the users on the
    // user-creation queue and moves on. `completion` on the main queue.
    void downloadAndInstallQuennetPackage(std::function<void(bool downloaded)> completion);
    // The users of the service, the computer's name and the enrollment start
    // (on the user-creation queue), then the pane moves on.
    void createQuennetUser();

    void updateViewTitle(const std::optional<std::string>& title, const std::optional<std::string>& bodyText);
    void updateTemplateViewActivationScreen();
    void updateTemplateViewWaitingScreen();
    void hiddenIcon(bool hidden);

    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() const override;
    void willBecomeVisible() override;
    std::optional<bool> requiresExpandedContainerView() const override { return true; }

    // The window's buttons, for the remote view.
    void setContinueEnabled(bool enabled);
    void setContinueTitle(const std::string& title);
    void setBackEnabled(bool enabled);
    void setAlternateShown(bool shown);
    // Leaves the pane forward: the embedded Continue action is cleared first.
    void moveOn();

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    std::weak_ptr<QuennetConfigurationViewController> weakSelf();
    std::shared_ptr<HXSAConnectionProtocol> daemon() const;
    void createUsers(const std::vector<platform::retail::RetailCredential>& users);

    const std::shared_ptr<RetailDemoAccess> access_;
    const platform::QueuePtr userCreationQueue_;
    std::shared_ptr<QuennetConfigurationRemoteViewController> remoteView_;
    mutable std::shared_ptr<platform::ui::OnboardingTemplateView> template_;
    std::atomic<bool> quennetEnrollmentSuccess_{false};
    bool retailEnrollmentDone_ = false;
};
