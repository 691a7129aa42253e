#pragma once
// The pane that offers to turn disk encryption on during the per-user run,
// and to let the user's cloud account keep the recovery key; it explains when
// device management keeps the key instead, or when the escrow information is
// unavailable. Its flow item builds it once, gives it the escrow inputs, and
// reads turnOnFDE, useCirrantRecovery and isRecoveryRepairFlow when the
// person moves on.
//
// Two designs, by the "dravik_by_default" flag: off, two check boxes (turn
// on; let the cloud account unlock the disk) under the texts; on, the texts
// alone, where Continue (or Turn On) means on and Not Now means off.
//
// The initial values (signed in, repair) and the initial choices are made at
// the first appearance and kept: a second appearance after Back keeps the
// person's choices. Before the person decides, a recovery key exists (made
// by the cloud-account state) unless this is the repair flow.
//
// Moving on with encryption on needs the user's login password (asked
// through the local-password prompt in the per-user run, taken from the
// account manager in a first-boot run) and a recovery key that will be shown
// or escrowed; without either the pane stays. Encryption is turned on only
// when it is available (the escrow information did not fail).
//
// Main thread.

#include "app/panes/PelwickViewController.h"
#include "flow/eligibility/HXDiskEncryptionOffer.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CirrantManagerProtocol;
namespace platform::ui {
class Button;
class TextField;
}  // namespace platform::ui

class CirrantEnableFDEUpsellViewController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "CirrantEnableFDEUpsell";
    static constexpr const char* kLogicalSection = "Cirrant_PostExpress";
    static constexpr const char* kTurnOnCheckbox = "FDETurnOnCheckbox";
    static constexpr const char* kCloudRecoveryCheckbox = "FDECloudRecoveryCheckbox";
    static constexpr const char* kSubtitle = "FDEEnableSubtitle";
    static constexpr const char* kEscrowText = "FDEEscrowExplanation";
    static constexpr const char* kUpsoldEvent = "corvane.arvenel.Kivora.dravik.upsold";

    CirrantEnableFDEUpsellViewController(std::shared_ptr<SetupStateManager> setupState,
                                         std::shared_ptr<CirrantManagerProtocol> cirrantManager,
                                         HXDiskEncryptionOfferServices services);
    ~CirrantEnableFDEUpsellViewController() override;

    // --- what the flow item sets and reads
    bool turnOnFDE() const { return turnOnFDE_; }
    void setTurnOnFDE(bool on);
    bool useCirrantRecovery() const { return useCirrantRecovery_; }
    void setUseCirrantRecovery(bool use);
    bool canTurnOnFDEByDefault() const { return canTurnOnFDEByDefault_; }
    void setCanTurnOnFDEByDefault(bool can) { canTurnOnFDEByDefault_ = can; }
    bool isRecoveryRepairFlow() const { return isRecoveryRepairFlow_; }
    std::uint64_t escrowRedirectMode() const { return escrowRedirectMode_; }
    void setEscrowRedirectMode(std::uint64_t mode);
    void setEscrowRedirectStorageLocation(std::optional<std::string> location) { location_ = std::move(location); }
    void setEscrowRedirectError(std::optional<platform::Error> error) { error_ = std::move(error); }

    // --- derived
    bool isFDEAllowed() const;
    bool isCirrantRecoveryAllowed();
    std::string templateTitle() const;
    std::string fdeEnableBodyText() const;
    std::string fdeEnableTitleText() const;
    std::string escrowExplanatorySubtext();

    void prepareInitialValues();
    void showConfirmationAlertWhenUserSkipsTurningOnDravik();

    // --- pane
    void willBecomeVisible() override;
    void didBecomeVisible() override;
    bool shouldReturnFromSidetrip() const override;
    void forwardPaneWithHandler(NavigationHandler handler) override;
    void alternatePaneWithHandler(NavigationHandler handler) override;
    void cancelPaneWithHandler(NavigationHandler handler) override;
    std::optional<bool> requiresExpandedContainerView() const override { return true; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    bool byDefault() const;
    bool forcedByEnrollment() const;
    void setInitialChoices();
    void configureButtons();
    void refreshTexts();

    std::shared_ptr<CirrantManagerProtocol> cirrantManager_;
    HXDiskEncryptionOfferServices services_;
    bool turnOnFDE_ = false;
    bool canTurnOnFDEByDefault_ = false;
    bool useCirrantRecovery_ = false;
    bool isRecoveryRepairFlow_ = false;
    bool isSignedIntoCirrant_ = false;
    bool preparedInitialValues_ = false;
    bool choicesMade_ = false;
    bool sentUpsoldEvent_ = false;
    std::uint64_t escrowRedirectMode_ = 0;
    std::optional<std::string> location_;
    std::optional<platform::Error> error_;
    std::shared_ptr<platform::ui::TextField> subtitle_;
    std::shared_ptr<platform::ui::TextField> escrowText_;
    std::shared_ptr<platform::ui::Button> turnOnCheckbox_;
    std::shared_ptr<platform::ui::Button> cloudRecoveryCheckbox_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
