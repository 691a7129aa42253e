#pragma once
// The pane on which a first-boot setup creates the computer's first account:
// full name, an account name that follows it until the person types one, a
// password twice, a hint, the cloud-reset choice and a row of pictures. The
// pane checks everything itself (validateInputs, with one alert naming what
// is wrong) before its flow item copies the values into the
// LocalUserAccountManager and has the account made.
//
// Main thread only. The flow item builds the pane once and keeps it, so what
// was typed survives Back, Continue and a failed check. Typing is possible
// only once the machine's password policy has been relaxed (the manager's
// completion makes the fields editable).

#include "accounts/AccountPictureEditor.h"
#include "accounts/CreateUserAccountLogic.h"
#include "accounts/HXAvatarProvider.h"
#include "app/panes/PelwickErrorAlertDictionary.h"
#include "app/panes/PelwickViewController.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/storage/DiskEncryptionService.h"
#include "platform/storage/StorageVolume.h"
#include "platform/ui/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CloudConfigurationManagerProtocol;
class LocalUserAccountManager;

namespace platform::ui {
class Button;
class SecureTextField;
class StackView;
class TextField;
class View;
}  // namespace platform::ui

class CreateUserAccountController : public PelwickViewController {
public:
    static constexpr const char* kInterfaceName = "CreateUserAccountView";
    static constexpr const char* kPaneIdentifier = "CreateUserAccount";
    static constexpr double kPictureSize = 54;

    CreateUserAccountController();
    ~CreateUserAccountController() override;

    void setLocalUserAccountManager(std::shared_ptr<LocalUserAccountManager> manager);

    // Builds the views of the interface file; the registered builder calls it.
    std::shared_ptr<platform::ui::View> buildInterface();

    // For the flow item.
    bool validateInputs();
    std::string accountNameString() const;
    std::string fullName() const;
    platform::Secret passwordString() const;
    std::string passwordHintString() const;
    bool allowCorvaneIDPasswordReset() const { return allowCorvaneIDPasswordReset_; }
    bool needsDiskUserPassword() const { return needsDiskUserPassword_; }
    std::optional<platform::Data> finalizedUserImage() const;
    void addDefaultImagesToImageSelectionStackWithCompletion(std::function<void()> completion);
    void displayApplySettingsErrorWithDictionary(PelwickErrorAlertDictionary dictionary);
    // The same for a creation the daemon refused for the account name: the
    // name is marked, and once the alert is answered it is editable and
    // focused; nothing typed is cleared.
    void displayAccountNameErrorWithDictionary(PelwickErrorAlertDictionary dictionary);

    // The pane contract.
    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() const override;
    void willBecomeVisible() override;
    void didBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override;
    void backwardPaneWithHandler(NavigationHandler handler) override;
    bool wantsWindowLevelApplicationUI() const override { return true; }
    std::optional<std::string> windowLevelApplicationUIString() const override;
    std::optional<bool> allowsApplySettingsErrorAlertToSkipPane() const override { return false; }

    // Whether going on needs the existing disk password: an encrypted volume
    // of the newer container format not merely protected by the hardware key,
    // with a placeholder disk-unlock user (whose record comes along), or any
    // encrypted volume of the older volume manager.
    struct DiskUserPasswordNeed {
        bool needed = false;
        std::optional<platform::Value> diskUser;
    };
    static DiskUserPasswordNeed diskUserPasswordNeed(
        const std::optional<platform::storage::StorageVolume>& volume,
        const std::vector<platform::storage::DiskEncryptionService::DiskUser>& users);

    void makeControlsEditable(bool editable);
    // Empties both password fields (the account has its password now).
    void clearPasswords();
    bool controlsEditable() const { return controlsEditable_; }
    bool lockFullName() const { return lockFullName_; }
    bool lockUserName() const { return lockUserName_; }
    bool lockPassword() const { return lockPassword_; }
    // The picture chosen in the row (a picture button's action).
    void userImageSelected(platform::ui::Button& sender);
    // A picture made in the picture editor: the row button with the same data
    // moves to the front, or else the last button takes the new picture and
    // moves to the front; the front button is then chosen.
    void setUserThumbnailData(const platform::Data& data, const platform::ui::Image& image);
    // The file name under which the new user's own picture is kept.
    static constexpr const char* kCustomPictureFileName = "AccountPicture.png";
    // The editor's pictures come from here (a system path, under the machine's root).
    void setPictureFolder(std::string folder) { pictureFolder_ = std::move(folder); }
    void setPictureEditorIO(AccountPictureEditor::Loader loader, AccountPictureEditor::Encoder encoder);

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    std::weak_ptr<CreateUserAccountController> weakSelf();
    void fullNameChanged();
    void accountNameEntered();
    void focus(CreateUserAccountField field);
    void presentError(const std::string& title, const std::string& message);
    bool shouldHideCorvaneIDPasswordReset() const;
    CloudConfigurationManagerProtocol* cloudConfiguration() const;
    // The body text: the identity provider's when a locked single-sign-on
    // account is preset.
    std::string bodyText() const;
    // The enrollment's preset account values into the fields, with their locks.
    void applyPresets();
    void readDiskUserPasswordNeed();
    void diskUserPasswordNeedRead(std::uint64_t request, const std::vector<platform::storage::DiskEncryptionService::DiskUser>& users);
    void continueForward(NavigationHandler handler);
    void askForDiskPassword(NavigationHandler handler);
    void stayAfterDiskPassword(NavigationHandler handler);
    std::shared_ptr<platform::ui::Button> makePictureButton(const HXAvatar& avatar, std::size_t index);
    void openPictureEditor();
    void pictureEditorFinished(std::optional<AccountPictureEditor::Picture> picture);

    std::shared_ptr<LocalUserAccountManager> manager_;
    mutable std::shared_ptr<platform::ui::OnboardingTemplateView> template_;

    std::shared_ptr<platform::ui::TextField> fullNameField_;
    std::shared_ptr<platform::ui::TextField> accountName_;
    std::shared_ptr<platform::ui::SecureTextField> password_;
    std::shared_ptr<platform::ui::SecureTextField> passwordVerify_;
    std::shared_ptr<platform::ui::TextField> passwordHint_;
    std::shared_ptr<platform::ui::TextField> accountNameFail_;
    std::shared_ptr<platform::ui::StackView> userPictureWidgetContainer_;
    std::shared_ptr<platform::ui::Button> cirrantPasswordCheckbox_;
    std::vector<std::shared_ptr<platform::ui::Button>> userImageSelectionButtons_;
    std::shared_ptr<platform::ui::Button> editPictureButton_;
    std::shared_ptr<AccountPictureEditor> pictureEditor_;
    // The stock picture folder unless set.
    std::string pictureFolder_;
    AccountPictureEditor::Loader pictureLoader_ = AccountPictureEditor::defaultLoader();
    AccountPictureEditor::Encoder pictureEncoder_ = AccountPictureEditor::defaultEncoder();
    std::vector<std::optional<platform::Data>> userImageData_;
    std::vector<platform::ui::Subscription> subscriptions_;

    std::optional<platform::Data> userThumbnailDataStorage_;
    bool allowCorvaneIDPasswordReset_ = false;
    bool controlsEditable_ = false;
    bool lockFullName_ = false;
    bool lockUserName_ = false;
    bool lockPassword_ = false;
    bool fullNameFail_ = false;
    bool passwordFail_ = false;
    bool hintFail_ = false;
    bool needsDiskUserPassword_ = false;
    // The disk's users come from the daemon: until they have, Continue waits.
    bool diskNeedKnown_ = true;
    std::uint64_t diskNeedRequest_ = 0;
    std::optional<NavigationHandler> pendingForward_;
    bool hasPreparedDefaultAvatars_ = false;
    // The person typed an account name of their own: the full name no longer changes it.
    bool accountNameTyped_ = false;
    bool settingAccountName_ = false;
};
