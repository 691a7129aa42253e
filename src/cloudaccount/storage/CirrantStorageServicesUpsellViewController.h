#pragma once
// The offer, after the cloud sign-in, to keep the Desktop and Documents
// folders in the cloud drive, and to buy more storage in the storage-upgrade
// sheet when the account lacks the space for them. Its flow item makes it,
// gives it the agent and the cloud state, and on Continue calls
// enableServicesWithCompletion() to record the choice.
//
// Each time the pane shows it re-reads the offers and resets the choice;
// while the cloud state's storage determination is still open it shows its
// spinner instead of blocking, and when that wait passes its bound it offers
// nothing (one log line). Continue opens the storage sheet when the chosen
// services need more than the free space; a purchase the sheet reports
// (its dismissal without a load error) moves the pane on by itself. Main
// thread, except enableServicesWithCompletion's reply.

#include "cloudaccount/panes/CirrantViewControllerBase.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "platform/onlineservices/StorageWebController.h"
#include "platform/ui/Property.h"

#include <cstdint>
#include <functional>
#include <memory>

class CirrantManagerProtocol;
class HXUAProtocol;
namespace platform::ui {
class Button;
class TextField;
}  // namespace platform::ui

class CirrantStorageServicesUpsellViewController : public CirrantViewControllerBase,
                                                  public platform::onlineservices::StorageWebControllerDelegate {
public:
    static constexpr const char* kIdentifier = "CirrantStorageServicesUpsell";
    static constexpr const char* kNibName = "CirrantStorageServicesUpsellView";
    static constexpr const char* kCheckboxIdentifier = "CirrantHomeCheckbox";
    static constexpr const char* kDescriptionIdentifier = "CirrantHomeDescription";
    static constexpr const char* kUpgradeTextIdentifier = "CirrantHomeUpgradeText";
    static constexpr const char* kInfoLinkIdentifier = "CirrantInfoLink";
    // How long the pane waits for the storage determination before it
    // offers nothing: the bound the storage rule waits with.
    static constexpr std::chrono::seconds kDeterminationBound = kHXReplyWait;

    CirrantStorageServicesUpsellViewController();
    ~CirrantStorageServicesUpsellViewController() override;

    void setCloudManager(std::shared_ptr<CirrantManagerProtocol> manager) { cloudManager_ = std::move(manager); }
    void setUseragent(std::shared_ptr<HXUAProtocol> agent) { useragent_ = std::move(agent); }

    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() const override;
    void willBecomeVisible() override;
    void forwardFromSecondPartyWithHandler(NavigationHandler handler) override;
    // Records the choice in the cloud state and analytics and turns the
    // documents service on through the agent; `completion` runs once, in
    // every case.
    void enableServicesWithCompletion(std::function<void()> completion);

    // StorageWebControllerDelegate.
    void storageWebControllerDidCancel() override;
    void storageWebControllerDidSucceed() override;
    void storageWebControllerDidFailLoading(std::optional<platform::Error> error) override;
    void storageWebControllerDidFinishLoading() override;
    void storageWebControllerDidDismiss() override;

    platform::ui::Property<bool> syncDocuments{false};
    bool syncDesktop() const { return syncDesktop_; }
    bool purchasedStorage() const { return purchasedStorage_; }
    bool didEncounterLoadError() const { return didEncounterLoadError_; }
    // The chosen services need more space than the account has free.
    bool showUpgradeText() const;
    // Desktop and Documents are both offered (the drive icon is shown).
    bool bothOffered() const { return bothOffered_; }
    std::shared_ptr<platform::onlineservices::StorageWebController> webContentViewController() const {
        return webContentViewController_;
    }
    // The sheet explaining the cloud, opened from the pane's link (tests read it).
    std::shared_ptr<class CirrantInfoSheetController> infoSheet() const { return infoSheet_; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    void showOffer();
    void updateDescription();
    std::int64_t selectedServicesSpace() const;
    std::int64_t availableServicesSpace() const;
    std::int64_t availableCloudStorage() const;
    void showMoreStorageWebviewWithSize(std::int64_t size);
    void openWebview(std::string accountID, std::string accountNumber, platform::Secret token,
                     platform::Value storageInfo, std::int64_t size);
    void closeWebview();
    void showInfoSheet();

    std::shared_ptr<CirrantManagerProtocol> cloudManager_;
    std::shared_ptr<HXUAProtocol> useragent_;
    bool syncDesktop_ = false;
    bool purchasedStorage_ = false;
    bool didEncounterLoadError_ = false;
    bool bothOffered_ = false;
    // The storage determination is still awaited: Continue stays.
    bool determining_ = false;
    // Bumped on every visibility, so a late determination answer is dropped.
    std::uint64_t visit_ = 0;
    std::shared_ptr<platform::onlineservices::StorageWebController> webContentViewController_;
    std::shared_ptr<platform::ui::Button> checkbox_;
    std::shared_ptr<platform::ui::TextField> description_;
    std::shared_ptr<platform::ui::TextField> upgradeText_;
    std::shared_ptr<CirrantInfoSheetController> infoSheet_;
    platform::ui::Subscription syncChanges_;
};
