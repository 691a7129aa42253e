#pragma once
// The pane that shows the personal recovery key of disk encryption so that
// the person can write it down: after the enable pane when the key is not
// kept by the cloud account, when enrollment asks for the key to be shown, or
// when the existing key needs repair. The key is made once by the
// cloud-account state and is the same on every appearance; the pane only
// displays it (a screen reader reads it from the key field) and never logs
// or stores it.
//
// Moving on makes sure the cloud-account state holds the user name and login
// password that turning encryption on needs (see FDECredentialCollector), and
// that a key exists: without one the pane says so and stays.
//
// Main thread.

#include "app/panes/PelwickViewController.h"
#include "flow/eligibility/HXDiskEncryptionOffer.h"
#include "platform/foundation/Secret.h"
#include "platform/ui/text/StyledText.h"

#include <memory>
#include <string>
#include <vector>

class CirrantManagerProtocol;
namespace platform::ui {
class TextField;
}

class CirrantEnableFDEWriteDownRecoveryKeyViewController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "CirrantEnableFDEWriteDownRecoveryKey";
    static constexpr const char* kLogicalSection = "CirrantLockrel";
    static constexpr const char* kSubheader = "FDERecoveryKeySubheader";
    static constexpr const char* kKeyField = "FDERecoveryKeyField";
    static constexpr const char* kExplanation = "FDERecoveryKeyExplanation";

    CirrantEnableFDEWriteDownRecoveryKeyViewController(std::shared_ptr<SetupStateManager> setupState,
                                                       std::shared_ptr<CirrantManagerProtocol> cirrantManager,
                                                       HXDiskEncryptionOfferServices services);
    ~CirrantEnableFDEWriteDownRecoveryKeyViewController() override;

    bool isRecoveryRepairFlow() const { return isRecoveryRepairFlow_; }
    // The groups of a key as displayed: split at each "-", in order.
    static std::vector<std::string> recoveryKeyGroups(std::string_view key);
    // The key as the by-default design shows it: the groups in order, spaced
    // out (kern 2), with a grey hyphen between each two.
    static platform::ui::StyledText formattedRecoveryKey(std::string_view key);
    static constexpr double kKeyFieldHeight = 50;
    static constexpr double kKeyBorderWidth = 1.5;
    static constexpr double kKeyKern = 2.0;
    // Whether a key is shown now.
    bool showsKey() const { return generatedCode_.has_value(); }

    void willBecomeVisible() override;
    void didBecomeVisible() override;
    bool shouldReturnFromSidetrip() const override { return true; }
    void forwardPaneWithHandler(NavigationHandler handler) override;
    std::optional<bool> requiresExpandedContainerView() const override { return true; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    bool byDefault() const { return services_.dravikByDefault(); }
    void setTexts();
    void showKey();
    void setupRecoveryCodeTextField();

    std::shared_ptr<CirrantManagerProtocol> cirrantManager_;
    HXDiskEncryptionOfferServices services_;
    bool isRecoveryRepairFlow_ = false;
    std::optional<platform::Secret> generatedCode_;
    std::shared_ptr<platform::ui::TextField> subheader_;
    std::shared_ptr<platform::ui::TextField> keyField_;
    std::shared_ptr<platform::ui::TextField> explanation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
