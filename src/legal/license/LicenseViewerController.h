#pragma once
// The licence pane: the legal documents above Agree (Continue) and Disagree
// (Cancel). Agree needs the person's confirmation in a sheet, unless device
// management advances the pane by itself; Disagree goes back (or quits in the
// licence-fallback run), or else asks to shut down.
//
// Main thread. The flow item owns the pane and asks it for the documents the
// person agreed to.

#include "app/panes/PelwickViewController.h"
#include "flow/engine/HXSecondaryType.h"
#include "legal/license/LicenseContentViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class Alert;
}

class LicenseViewerController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "LicenseViewer";
    // The confirmation sheet's buttons.
    static constexpr const char* kConfirmAgreeButton = "LicenseConfirmAgreeButton";
    static constexpr const char* kConfirmDisagreeButton = "LicenseConfirmDisagreeButton";

    explicit LicenseViewerController(HXSecondaryType secondaryType = HXSecondaryType::None);
    ~LicenseViewerController() override;

    LicenseContentViewController& contentViewController() { return *content_; }
    void loadLicensesWithCompletionBlock(std::function<void()> completion);
    std::vector<std::shared_ptr<CollapsibleLicense>> agreedLicenses() const;
    bool agreedToTerms() const { return agreedToTerms_; }

    void forwardPaneWithHandler(NavigationHandler handler) override;
    void backwardPaneWithHandler(NavigationHandler handler) override { handler(*this, true); }
    void cancelPaneWithHandler(NavigationHandler handler) override;
    void willBecomeVisible() override;
    void didBecomeVisible() override;
    bool shouldReturnFromSidetrip() const override { return true; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    void declineTermsWithHandler(NavigationHandler handler);
    void showConfirmationSheet();
    void setContainerControlsEnabled(bool enabled);
    // The ISO code of the country the person chose; empty when none is known.
    std::string selectedCountryCode() const;

    HXSecondaryType secondaryType_;
    std::shared_ptr<LicenseContentViewController> content_;
    bool agreedToTerms_ = false;
    bool contentAdded_ = false;
    platform::ui::Subscription licensesObservation_;
    std::shared_ptr<platform::ui::Alert> confirmation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
