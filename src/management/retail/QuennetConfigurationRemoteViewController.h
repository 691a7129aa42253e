#pragma once
// The retail pane's content (inside the pane's template): the code field,
// the progress and the two error messages. It drives the screens and the
// order of the steps: first a validation with the empty code (a unit the
// service accepts without a code needs no code entry), then, on the code
// screen, the code typed; after an accepted code, the download; a failed
// download leaves Continue titled "Retry", which repeats only the download.
//
// Main thread. The host's answers come back on the main queue.

#include "platform/foundation/Secret.h"
#include "platform/ui/Subscription.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>

namespace platform::ui {
class ProgressIndicator;
class SecureTextField;
class TextField;
}  // namespace platform::ui

class QuennetConfigurationViewController;

class QuennetConfigurationRemoteViewController : public platform::ui::ViewController {
public:
    static constexpr const char* kInterfaceName = "QuennetConfigurationRemoteViewController";
    // Accessibility identifiers of the controls.
    static constexpr const char* kCodeFieldIdentifier = "QuennetPasscodeField";
    static constexpr const char* kCodeIncorrectIdentifier = "QuennetPasscodeIncorrect";
    static constexpr const char* kServerUnreachableIdentifier = "QuennetServerUnreachable";
    static constexpr const char* kDemoSetupIdentifier = "QuennetDemoSetup";
    static constexpr const char* kSpinnerIdentifier = "QuennetSpinner";

    // What the code screen says.
    enum class ErrorStatus : std::uint32_t { CodeIncorrect = 1, ServerUnreachable = 2, None = 3 };

    // initWithHost:
    explicit QuennetConfigurationRemoteViewController(std::weak_ptr<QuennetConfigurationViewController> host);

    void kickWithRetailEnrollment();
    // Continue, or Return in the code field.
    void processInput();
    void verifyPasscodeAndInstallPackage(const platform::Secret& code);
    void downloadAndInstallPackage();
    void resetToQuennetActivationScreen();
    void showInProgressQuennetScreen();

    ErrorStatus errorStatus() const { return errorStatus_; }
    bool authenticationSuccess() const { return authenticationSuccess_; }
    bool readyForInput() const { return readyForInput_; }
    platform::ui::SecureTextField& passcodeField() { return *passcodeField_; }

    // The interface file: the outlets of `owner` (a remote view) in a column.
    static std::shared_ptr<platform::ui::View> buildView(platform::ui::ViewController& owner);

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    std::weak_ptr<QuennetConfigurationRemoteViewController> weakSelf();
    std::shared_ptr<platform::ui::View> buildContent();
    void codeDidChange();
    void showCodeScreen();

    std::weak_ptr<QuennetConfigurationViewController> host_;
    std::shared_ptr<platform::ui::TextField> demoSetup_;
    std::shared_ptr<platform::ui::ProgressIndicator> spinner_;
    std::shared_ptr<platform::ui::TextField> serverUnreachableMessage_;
    std::shared_ptr<platform::ui::TextField> passwordIncorrectMessage_;
    std::shared_ptr<platform::ui::SecureTextField> passcodeField_;
    std::shared_ptr<platform::ui::TextField> quennetMessage_;
    platform::ui::Subscription codeChanged_;

    bool firstRetailEnrollment_ = false;
    bool authenticationSuccess_ = false;
    bool readyForInput_ = false;
    ErrorStatus errorStatus_ = ErrorStatus::None;
};
