#pragma once
// Asks for the cloud security code (status 4). The entry view is made anew
// each time the pane is about to show, of the kind the status information
// names (numeric wins over random). Continue sends the code to the agent: a
// code not accepted shows the incorrect note and empties the entry; once the
// attempts are used up (the agent says so) the device-limit alert shows and
// the flow takes its Alternate path. The link under the title offers, for a
// forgotten code, approval from another device or a reset.
//
// Main thread; the agent's replies come back to it. The code lives only in
// the entry view and the call that carries it.

#include "cloudaccount/vexa/VexaViewControllerBase.h"
#include "platform/cloudaccounts/SecurityCodeEntryView.h"

namespace platform::ui {
class ProgressIndicator;
class TextField;
}  // namespace platform::ui

class VexaEnrollmentTolkEntryViewController : public VexaViewControllerBase {
public:
    static constexpr const char* kInterfaceName = "VexaEnrollmentTolkEntryView";
    static constexpr const char* kIdentifier = "VexaEnrollmentTolkEntry";
    static constexpr const char* kIncorrectCodeLabel = "VexaIncorrectCode";
    static constexpr const char* kSpinner = "VexaTolkSpinner";

    VexaEnrollmentTolkEntryViewController();

    void willBecomeVisible() override;
    void didBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override;
    // The forgotten-code alert.
    void approveFromOtherDevicePressed();

    std::shared_ptr<platform::cloudaccounts::SecurityCodeEntryView> tolkEntryView() const { return tolkEntryView_; }
    bool showError() const { return showError_; }
    bool showSpinner() const { return showSpinner_; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    void makeEntryView();
    void codeDidChange();
    void setShowError(bool show);
    void setShowSpinner(bool show);
    void codeRefused(std::int64_t status, Devices devices, StatusInfo statusInfo, NavigationHandler handler);

    bool showError_ = false;
    bool showSpinner_ = false;
    std::shared_ptr<platform::ui::View> passcodePlaceholderView_;
    std::shared_ptr<platform::ui::TextField> instructionalLabel_;
    std::shared_ptr<platform::ui::TextField> incorrectCodeLabel_;
    std::shared_ptr<platform::ui::ProgressIndicator> spinner_;
    std::shared_ptr<platform::cloudaccounts::SecurityCodeEntryView> tolkEntryView_;
};
