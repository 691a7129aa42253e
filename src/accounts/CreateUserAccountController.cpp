/*
 * Runs the pane on which a person enters the name, password and picture of a new local account.
 * buildInterface makes the controls, willBecomeVisible fills in presets and starts two background
 * reads (password policy and disk users), and the fields open once the policy is ready.
 * validateInputs gathers the fields, leaves the rules to CreateUserAccountLogic and shows its
 * verdict. Going forward waits for the disk answer and may ask for a disk password before the
 * navigation handler is called. Background answers return through weak pointers and the main
 * thread, so a closed pane is left alone.
 */
#include "accounts/CreateUserAccountController.h"

#include "accounts/LocalUserAccountManager.h"
#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickStrings.h"
#include "app/window/PelwickWindowController.h"
#include "flow/engine/PelwickSkipKey.h"
#include "flow/neighbours/AutoAdvanceManagerProtocol.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/neighbours/NetworkingManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/MainThread.h"
#include "platform/localauth/PasswordPrompt.h"
#include "platform/storage/StorageService.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/RenderingService.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <fmt/format.h>
#include <fmt/printf.h>

namespace {

using platform::ui::Color;

// One stock picture: name, pose and colour go to the avatar provider, while labelKey is looked up
// in the string table for the text a screen reader speaks.
struct DefaultPicture {
    const char* name;
    const char* pose;
    Color colour;
    const char* labelKey;
};

// The row of ready-made pictures, in the order the pane shows them.
const DefaultPicture kDefaultPictures[] = {
    {"panda", "one_raised_eyebrow", Color::srgb(0.20, 0.70, 0.35), "ACCOUNT_CREATION_DEFAULT_CHOICE_PANDA"},
    {"cow", "happy", Color::srgb(0.95, 0.55, 0.15), "ACCOUNT_CREATION_DEFAULT_CHOICE_COW"},
    {"chicken", "wink", Color::srgb(0.90, 0.25, 0.25), "ACCOUNT_CREATION_DEFAULT_CHOICE_CHICKEN"},
    {"fox", "happy", Color::srgb(0.60, 0.35, 0.80), "ACCOUNT_CREATION_DEFAULT_CHOICE_FOX"},
    {"owl", "surprise", Color::srgb(0.20, 0.45, 0.90), "ACCOUNT_CREATION_DEFAULT_CHOICE_OWL"},
};

// Puts a length into a message, so "at least %u characters" with 8 becomes "at least 8
// characters". The format comes from a string table at run time and can't be checked by the
// compiler; if it does not fit the argument, the raw text is shown instead of letting the
// exception escape.
std::string formatWithLength(const std::string& format, unsigned length) {
    // The table's text is a printf-style format with one unsigned argument.
    try {
        return fmt::sprintf(format, length);
    } catch (const fmt::format_error&) {
        return format;
    }
}

}  // namespace

CreateUserAccountController::CreateUserAccountController()
    : PelwickViewController(kInterfaceName), pictureFolder_(LocalUserAccountManager::kStockPictureFolder) {
    setIdentifier(kPaneIdentifier);
}

// May be called before or after the interface is built. The functions are kept for buildInterface,
// which hands them to the editor it creates, and an editor that already exists gets them at once.
void CreateUserAccountController::setPictureEditorIO(AccountPictureEditor::Loader loader,
                                                     AccountPictureEditor::Encoder encoder) {
    pictureLoader_ = std::move(loader);
    pictureEncoder_ = std::move(encoder);
    if (pictureEditor_) pictureEditor_->setIO(pictureLoader_, pictureEncoder_);
}

CreateUserAccountController::~CreateUserAccountController() = default;

// Needs the pane to be owned by a shared_ptr already, so it can't be used in the constructor.
// Controls owned by the pane hold callbacks that refer back to it; a strong pointer there would
// form a cycle and keep the pane alive for good.
std::weak_ptr<CreateUserAccountController> CreateUserAccountController::weakSelf() {
    return std::static_pointer_cast<CreateUserAccountController>(shared_from_this());
}

// The manager may be null, and the methods below test for it. Set it before the pane appears,
// because willBecomeVisible starts the policy and disk reads only when there is one.
void CreateUserAccountController::setLocalUserAccountManager(std::shared_ptr<LocalUserAccountManager> manager) {
    manager_ = std::move(manager);
}

std::shared_ptr<platform::ui::View> CreateUserAccountController::loadView() { return buildInterface(); }

std::shared_ptr<platform::ui::OnboardingTemplateView> CreateUserAccountController::templateView() const {
    // The template is made on first use and then kept, so later calls return the same object
    // around the same content view.
    if (!template_) {
        template_ = std::make_shared<platform::ui::OnboardingTemplateView>(
            PelwickStrings::localizedOrEmpty("CREATE_USER_ACCOUNT_TITLE"),
            PelwickStrings::localizedOrEmpty("CREATE_USER_ACCOUNT_HEADER"));
        template_->setContentView(const_cast<CreateUserAccountController*>(this)->sharedView());
    }
    // Set again on each call, not just at creation, because the text depends on the cloud
    // configuration, which can change between calls.
    template_->bodyText.set(bodyText());
    return template_;
}

// Gives a borrowed pointer, null when there is no state manager or no configuration manager.
// Callers test it and use it within one call without storing it.
CloudConfigurationManagerProtocol* CreateUserAccountController::cloudConfiguration() const {
    auto state = setupStateManager();
    return state ? state->cloudConfigurationManager().get() : nullptr;
}

std::string CreateUserAccountController::bodyText() const {
    auto* configuration = cloudConfiguration();
    auto context = configuration ? configuration->platformSSOContext() : nullptr;
    const bool locked = configuration && configuration->lockCloudConfigProvidedValuesForLocalAccount();
    const bool presetPassword = configuration && configuration->loginPassword().has_value();
    const std::string key = CreateUserAccountLogic::templateBodyKey(context != nullptr, locked, presetPassword);
    std::string body = PelwickStrings::localizedOrEmpty(key);
    // Just this one text has a place for the provider's name; the others are returned as they
    // stand. The context is dereferenced below, so templateBodyKey may choose this key only when
    // it was told that a context exists.
    if (key != "CREATE_USER_ACCOUNT_IDENTITY_PROVIDER_PASSWORD_HEADER") return body;
    // An organisation that gives no display name gets the generic wording from the string table,
    // so the sentence is not left with a gap.
    const std::string provider = context->accountDisplayName.empty()
                                     ? PelwickStrings::localizedOrEmpty("CREATE_USER_ACCOUNT_IDENTITY_PROVIDER_TEXT")
                                     : context->accountDisplayName;
    return CreateUserAccountLogic::withArgument(std::move(body), provider);
}

std::optional<std::string> CreateUserAccountController::windowLevelApplicationUIString() const {
    return PelwickStrings::localizedOrEmpty("CREATING_ACCOUNT");
}

// MARK: - The interface

std::shared_ptr<platform::ui::View> CreateUserAccountController::buildInterface() {
    using namespace platform::ui;
    auto root = std::make_shared<StackView>(Orientation::Vertical);
    root->spacing.set(10);
    root->alignment.set(StackAlignment::Leading);
    root->accessibilityIdentifier.set("CreateUserAccountView");

    userPictureWidgetContainer_ = std::make_shared<StackView>(Orientation::Horizontal);
    userPictureWidgetContainer_->spacing.set(12);
    userPictureWidgetContainer_->accessibilityIdentifier.set("userPictureWidgetContainer");
    userPictureWidgetContainer_->accessibilityLabel.set(PelwickStrings::localizedOrEmpty("ACCOUNT_PICTURE_LABEL"));
    root->addArrangedSubview(userPictureWidgetContainer_);

    // The way into the picture editor comes first in the row, before the
    // ready-made pictures, and is a plain push button a screen reader names.
    std::weak_ptr<CreateUserAccountController> weakPane = weakSelf();
    // This button must stay at index 0 of the row: setUserThumbnailData inserts a chosen picture
    // at index 1, directly after it.
    editPictureButton_ = std::make_shared<Button>(PelwickStrings::localizedOrEmpty("ACCOUNT_PICTURE_EDIT"),
                                                  [weakPane](Control&) {
                                                      if (auto self = weakPane.lock()) self->openPictureEditor();
                                                  });
    editPictureButton_->accessibilityIdentifier.set("editPictureButton");
    userPictureWidgetContainer_->addArrangedSubview(editPictureButton_);
    // The editor gets whatever loader and encoder are stored by now; setPictureEditorIO passes
    // later ones on.
    pictureEditor_ = std::make_shared<AccountPictureEditor>(pictureFolder_, pictureLoader_, pictureEncoder_);
    pictureEditor_->setFinishedHandler([weakPane](std::optional<AccountPictureEditor::Picture> picture) {
        if (auto self = weakPane.lock()) self->pictureEditorFinished(std::move(picture));
    });
    root->addArrangedSubview(pictureEditor_->view());

    // One field of the form: not editable until the password policy is relaxed,
    // named for a screen reader by what its placeholder asks.
    auto addField = [&]<typename Field>(const char* identifier, const char* placeholderKey) {
        auto field = std::make_shared<Field>();
        field->editable.set(false);
        field->enabled.set(false);
        field->accessibilityIdentifier.set(identifier);
        field->placeholder.set(PelwickStrings::localizedOrEmpty(placeholderKey));
        field->accessibilityLabel.set(PelwickStrings::localizedOrEmpty(placeholderKey));
        LayoutConstraint::activate({field->widthAnchor().equalTo(320)});
        root->addArrangedSubview(field);
        return field;
    };
    auto textField = [&](const char* identifier, const char* placeholderKey) {
        // The field type appears in no argument, so it can't be deduced and has to be named
        // through the call operator.
        return addField.template operator()<TextField>(identifier, placeholderKey);
    };
    auto secureField = [&](const char* identifier, const char* placeholderKey) {
        return addField.template operator()<SecureTextField>(identifier, placeholderKey);
    };

    fullNameField_ = textField("fullNameField", "FULL_NAME_PLACEHOLDER");
    accountName_ = textField("accountName", "ACCOUNT_NAME_PLACEHOLDER");
    accountNameFail_ = TextField::label(PelwickStrings::localizedOrEmpty("ACCOUNT_NAME_FAIL"));
    accountNameFail_->accessibilityIdentifier.set("accountNameFail");
    // Hidden from the start; validateInputs and displayAccountNameErrorWithDictionary are what
    // reveal it when a short name is refused.
    accountNameFail_->hidden.set(true);
    root->addArrangedSubview(accountNameFail_);
    password_ = secureField("password", "PASSWORD_PLACEHOLDER");
    passwordVerify_ = secureField("passwordVerify", "VERIFY_PLACEHOLDER");
    passwordHint_ = textField("passwordHint", "HINT_PLACEHOLDER");
    // The hint does not depend on the password policy and makeControlsEditable leaves it alone, so
    // it has to be opened here or it would stay disabled.
    passwordHint_->editable.set(true);
    passwordHint_->enabled.set(true);

    std::weak_ptr<CreateUserAccountController> weak = weakSelf();
    cirrantPasswordCheckbox_ = Button::checkbox(PelwickStrings::localizedOrEmpty("CREATE_USER_ACCOUNT_CIRRANT_RESET"),
                                                [weak](Control& sender) {
                                                    auto self = weak.lock();
                                                    if (!self) return;
                                                    auto& box = static_cast<Button&>(sender);
                                                    // The flag follows the box from here on;
                                                    // willBecomeVisible sets both again on each
                                                    // appearance, so a choice made on an earlier visit
                                                    // does not survive.
                                                    self->allowCorvaneIDPasswordReset_ =
                                                        box.state() == platform::ui::ControlState::On;
                                                });
    cirrantPasswordCheckbox_->accessibilityIdentifier.set("CirrantPasswordCheckbox");
    root->addArrangedSubview(cirrantPasswordCheckbox_);

    subscriptions_.push_back(fullNameField_->textDidChange.connect([weak] {
        if (auto self = weak.lock()) self->fullNameChanged();
    }));
    subscriptions_.push_back(accountName_->textDidChange.connect([weak] {
        auto self = weak.lock();
        // Writes made by the pane itself raise settingAccountName_ first. Without this test a
        // derived name could pass for a typed one, and the short name would stop following the
        // full name.
        if (!self || self->settingAccountName_) return;
        // Emptying the field hands the name back to derivation. Typing "bob" sets the flag and
        // full name edits leave "bob" alone; deleting it clears the flag, and the next full name
        // edit fills the field again.
        self->accountNameTyped_ = !self->accountName_->stringValue().empty();
    }));
    // Typed text is cleaned up when the field's action fires, not on each key, so characters do
    // not vanish while the person is still typing.
    accountName_->setAction([weak](Control&) {
        if (auto self = weak.lock()) self->accountNameEntered();
    });
    return root;
}

// Keeps the short name in step with the full name while the person has not chosen one. Runs on
// each edit of the full name and also from applyPresets.
void CreateUserAccountController::fullNameChanged() {
    // A short name the person typed is never replaced.
    if (accountNameTyped_) return;
    const std::string derived = CreateUserAccountLogic::sanitizedShortName(fullNameField_->stringValue());
    // The flag has to surround the write: a change reported while it is raised is ignored by the
    // text handler in buildInterface.
    settingAccountName_ = true;
    accountName_->stringValue.set(derived);
    settingAccountName_ = false;
    if (fullNameField_->stringValue().empty())
        fullNameField_->placeholder.set(PelwickStrings::localizedOrEmpty("FULL_NAME_PLACEHOLDER"));
}

// Cleans the short name in place. accountNameTyped_ stays as it was, so a typed name still counts
// as typed after cleaning.
void CreateUserAccountController::accountNameEntered() {
    const std::string sanitized = CreateUserAccountLogic::sanitizedShortName(accountName_->stringValue());
    settingAccountName_ = true;
    accountName_->stringValue.set(sanitized);
    settingAccountName_ = false;
}

// MARK: - Pictures

std::shared_ptr<platform::ui::Button> CreateUserAccountController::makePictureButton(const HXAvatar& avatar,
                                                                                     std::size_t index) {
    using namespace platform::ui;
    std::weak_ptr<CreateUserAccountController> weak = weakSelf();
    auto button = std::make_shared<Button>(std::string(), [weak](Control& sender) {
        if (auto self = weak.lock()) self->userImageSelected(static_cast<Button&>(sender));
    });
    // A toggle flips itself when pressed, so pressing the chosen picture would switch it off;
    // userImageSelected then sets all states afresh, which keeps exactly that one on.
    button->buttonType.set(ButtonType::Toggle);
    button->image.set(avatar.image);
    button->imagePosition.set(ImagePosition::ImageOnly);
    button->bordered.set(false);
    button->state.set(ControlState::Off);
    // The number is the place at creation, from 0. It stays with the button when
    // setUserThumbnailData moves it, so it identifies a button, not its current position.
    button->accessibilityIdentifier.set(fmt::format("UserPictureButton{}", index));
    button->accessibilityLabel.set(avatar.accessibilityLabel);
    LayoutConstraint::activate({button->widthAnchor().equalTo(kPictureSize), button->heightAnchor().equalTo(kPictureSize)});
    return button;
}

// Fills the row once in the life of the pane. Pictures are made off the main thread and the
// buttons are added on it; a second call adds nothing and runs its completion at once, even if the
// first call's pictures are still being made.
void CreateUserAccountController::addDefaultImagesToImageSelectionStackWithCompletion(std::function<void()> completion) {
    if (hasPreparedDefaultAvatars_) {
        if (completion) completion();
        return;
    }
    // Raised before the work starts, not when it ends, or a second call in between would add a
    // second set of pictures. The view is then forced to load, because the buttons go into a
    // container that buildInterface creates.
    hasPreparedDefaultAvatars_ = true;
    (void)view();
    std::vector<HXAvatarDetails> details;
    for (const auto& picture : kDefaultPictures)
        details.emplace_back(picture.name, picture.pose, picture.colour, platform::ui::Size{kPictureSize, kPictureSize},
                             PelwickStrings::localizedOrEmpty(picture.labelKey));
    // The organisation's picture of the person, when single sign-on gives
    // one, comes first; it is decoded with the stock pictures, off the main thread.
    std::optional<platform::Data> organisationPicture;
    // The picture is copied out here, before the work leaves this thread, so the callback needs
    // neither the configuration nor the pane to decode it.
    if (auto* configuration = cloudConfiguration())
        if (auto context = configuration->platformSSOContext()) organisationPicture = context->profilePicture;
    std::weak_ptr<CreateUserAccountController> weak = weakSelf();
    HXAvatarProvider().createAvatarsWithSpecifications(
        std::move(details), [weak, completion = std::move(completion),
                             organisationPicture = std::move(organisationPicture)](std::vector<HXAvatar> avatars) mutable {
            // The organisation's picture takes over the first entry instead of adding one, so five
            // stock pictures still give five buttons.
            if (organisationPicture && !avatars.empty()) {
                HXLOG_AT("-[CreateUserAccountController addDefaultImagesToImageSelectionStackWithCompletion:]",
                         "Platform SSO specifies user profile picture, setting that as default");
                auto* app = platform::ui::Application::current();
                // With no application object, or data that does not decode, the stock picture
                // stays in first place.
                if (auto image = app ? app->rendering().decodeImage(*organisationPicture) : std::nullopt) {
                    avatars.front().image = image->withSize({kPictureSize, kPictureSize});
                    // The button shows a scaled image, but the original bytes are what is kept for
                    // the account. The move has to follow the decoding, which still reads them.
                    avatars.front().data = std::move(*organisationPicture);
                }
            }
            // Views and the pane's lists are touched only on the main thread, so the finished
            // pictures are handed over as a whole.
            platform::onMainThread([weak, avatars = std::move(avatars), completion = std::move(completion)] {
                if (auto self = weak.lock()) {
                    for (std::size_t i = 0; i < avatars.size(); ++i) {
                        auto button = self->makePictureButton(avatars[i], i);
                        self->userPictureWidgetContainer_->addArrangedSubview(button);
                        // The button list and the data list run in parallel: entry i of one
                        // belongs to entry i of the other. Whatever adds, removes or reorders
                        // entries must do the same to both.
                        self->userImageSelectionButtons_.push_back(button);
                        self->userImageData_.push_back(avatars[i].data);
                    }
                    // Choosing the first button gives the account a picture even if the person
                    // never touches the row.
                    if (!self->userImageSelectionButtons_.empty())
                        self->userImageSelected(*self->userImageSelectionButtons_.front());
                }
                // Runs even when the pane has gone meanwhile, so a caller waiting on it is not
                // left hanging.
                if (completion) completion();
            });
        });
}

// Makes the row behave like radio buttons: the sender goes on, the rest go off, and the data at
// the same index becomes the account's picture. A button that is not in the list switches all of
// them off and leaves the stored data unchanged.
void CreateUserAccountController::userImageSelected(platform::ui::Button& sender) {
    for (std::size_t i = 0; i < userImageSelectionButtons_.size(); ++i) {
        auto& button = userImageSelectionButtons_[i];
        const bool chosen = button.get() == &sender;
        button->state.set(chosen ? platform::ui::ControlState::On : platform::ui::ControlState::Off);
        if (chosen) userThumbnailDataStorage_ = userImageData_[i];
    }
}

void CreateUserAccountController::openPictureEditor() { pictureEditor_->open(); }

void CreateUserAccountController::pictureEditorFinished(std::optional<AccountPictureEditor::Picture> picture) {
    // No picture means the editor was cancelled; the current choice and the row stay as they were.
    if (!picture) {
        HXLOG_AT("-[CreateUserAccountController avatarViewControllerDidFinishEditing:cancelled:]",
                 "user canceled picture picker");
    } else {
        setUserThumbnailData(picture->data, picture->image);
        // The tasks before the new user's first login write it into the new home.
        if (manager_) manager_->setContactsUserPicture(picture->data, std::string(kCustomPictureFileName));
        HXLOG_AT("-[CreateUserAccountController avatarViewControllerDidFinishEditing:cancelled:]",
                 "got avatar user picture path");
    }
    // Whether cancelled or finished, keyboard focus returns to the button that opened the editor.
    if (auto* window = view().window()) window->makeFirstResponder(editPictureButton_.get());
}

// Shows a custom picture in the row and chooses it. With buttons A B C D E, new data X replaces E
// and moves forward, giving X A B C D; data equal to C's reuses that button, giving C A B D E. The
// number of buttons does not change.
void CreateUserAccountController::setUserThumbnailData(const platform::Data& data, const platform::ui::Image& image) {
    if (userImageSelectionButtons_.empty()) return;
    // The list size, one past the last valid index, stands for "not found".
    std::size_t found = userImageSelectionButtons_.size();
    for (std::size_t i = 0; i < userImageData_.size(); ++i)
        if (userImageData_[i] && *userImageData_[i] == data) found = i;
    if (found == userImageSelectionButtons_.size()) {
        // The newest custom picture takes the last place of the row.
        found = userImageSelectionButtons_.size() - 1;
        auto& button = userImageSelectionButtons_[found];
        button->image.set(image.withSize({kPictureSize, kPictureSize}));
        button->accessibilityLabel.set(PelwickStrings::localizedOrEmpty("ACCOUNT_CREATION_CUSTOM_SELECTION"));
        userImageData_[found] = data;
    }
    // To the front of the row (after the editor's button), and chosen.
    auto button = userImageSelectionButtons_[found];
    auto buttonData = userImageData_[found];
    userImageSelectionButtons_.erase(userImageSelectionButtons_.begin() + static_cast<std::ptrdiff_t>(found));
    userImageData_.erase(userImageData_.begin() + static_cast<std::ptrdiff_t>(found));
    userImageSelectionButtons_.insert(userImageSelectionButtons_.begin(), button);
    userImageData_.insert(userImageData_.begin(), buttonData);
    userPictureWidgetContainer_->removeArrangedSubview(*button);
    // Index 0 belongs to the edit button, so the front of the pictures is index 1 in the view but
    // index 0 in the two lists.
    userPictureWidgetContainer_->insertArrangedSubview(button, 1);
    userImageSelected(*button);
}

std::optional<platform::Data> CreateUserAccountController::finalizedUserImage() const {
    // Kept up to date by userImageSelected; empty when the chosen picture carries no data.
    return userThumbnailDataStorage_;
}

// MARK: - Appearing

bool CreateUserAccountController::shouldHideCorvaneIDPasswordReset() const {
    auto state = setupStateManager();
    // Without a state manager none of the facts can be read, so the option is hidden.
    if (!state) return true;
    auto networking = state->networkingManager();
    CreateUserAccountLogic::CloudResetCircumstances circumstances;
    circumstances.managementSkipsCloudAccountPane =
        HXNeighbourDefaults::skipKeyManager(state->mdmSkipKeyManager())->shouldSkipPane(PelwickSkipKey::CorvaneID);
    circumstances.internetReachable = HXNeighbourDefaults::internetIsReachable(networking.get());
    circumstances.wasConnectedToWiFi = HXNeighbourDefaults::wasConnectedToWiFi(networking.get());
    circumstances.autoAdvance = HXNeighbourDefaults::shouldAutoAdvance(state->autoAdvanceManager().get());
    circumstances.managedMigration = manager_ && manager_->isInManagedMigrationFlow();
    auto* configuration = cloudConfiguration();
    circumstances.platformSSOContext = configuration && configuration->platformSSOContext();
    return CreateUserAccountLogic::shouldHideCorvaneIDPasswordReset(circumstances);
}

// Copies values from the cloud configuration and a nearby device into the form.
// CreateUserAccountLogic decides which of them win and which fields are locked; this method just
// carries that out. It runs each time the pane is about to appear.
void CreateUserAccountController::applyPresets() {
    auto* configuration = cloudConfiguration();
    CreateUserAccountPresets presets;
    if (configuration) {
        presets.fullName = configuration->loginFullname();
        presets.userName = configuration->loginUsername();
        presets.password = configuration->loginPassword();
        presets.locked = configuration->lockCloudConfigProvidedValuesForLocalAccount();
    }
    if (auto state = setupStateManager())
        presets.nearbyDeviceFullName = HXNeighbourDefaults::nearbyDeviceFullName(state->proximitySetupManager().get());
    const auto fields = CreateUserAccountLogic::presetFields(presets);
    // The full name has to go first: fullNameChanged may derive a short name from it, which a
    // preset account name then overwrites below.
    if (fields.fullName) {
        fullNameField_->stringValue.set(*fields.fullName);
        fullNameChanged();
    }
    if (fields.userName) {
        settingAccountName_ = true;
        accountName_->stringValue.set(*fields.userName);
        settingAccountName_ = false;
        // A preset account name is not replaced by one derived from the full name.
        accountNameTyped_ = true;
    }
    if (fields.password) {
        // Both fields get the same secret, so a preset password also passes the comparison with
        // its repeat.
        password_->setSecret(*fields.password);
        passwordVerify_->setSecret(*fields.password);
    }
    lockFullName_ = fields.lockFullName;
    lockUserName_ = fields.lockUserName;
    lockPassword_ = fields.lockPassword;
    // Applies the new locks without changing whether the form is open: before the policy is ready
    // the unlocked fields stay closed.
    makeControlsEditable(controlsEditable_);
}

void CreateUserAccountController::willBecomeVisible() {
    (void)view();
    // Decided anew on each appearance, since the network and the configuration may have changed.
    // Where the option is offered, its box starts out ticked.
    const bool hide = shouldHideCorvaneIDPasswordReset();
    cirrantPasswordCheckbox_->hidden.set(hide);
    allowCorvaneIDPasswordReset_ = !hide;
    cirrantPasswordCheckbox_->state.set(allowCorvaneIDPasswordReset_ ? platform::ui::ControlState::On
                                                                     : platform::ui::ControlState::Off);
    // An account from the organisation's single sign-on is never reset by
    // the cloud account, but the cloud sign-in itself stays possible.
    auto* configuration = cloudConfiguration();
    if (configuration && configuration->platformSSOContext()) {
        allowCorvaneIDPasswordReset_ = false;
        cirrantPasswordCheckbox_->state.set(platform::ui::ControlState::Off);
    } else if (hide) {
        // Without the option the cloud account can play no part in this
        // account: its sign-in is given up before the account is made.
        if (auto state = setupStateManager(); auto cirrant = state ? state->CirrantManager() : nullptr)
            cirrant->setAbortSetup(true);
    }
    applyPresets();
    // Without a manager there is no policy to prepare, so the fields are not opened from here.
    if (!manager_) return;
    // Reset on each appearance, so a value left from an earlier visit does not carry over.
    manager_->setShouldCreateUser(false);
    // Started before the fields open, so the answer is often there by the time the person
    // continues; if not, forwardPaneWithHandler waits for it.
    readDiskUserPasswordNeed();
    std::weak_ptr<CreateUserAccountController> weak = weakSelf();
    // The unlocked fields stay closed until this completion runs. It may arrive on another thread,
    // hence the hop to the main one.
    manager_->preparePasswordPolicyWithCompletion([weak] {
        platform::onMainThread([weak] {
            if (auto self = weak.lock()) self->makeControlsEditable(true);
        });
    });
}

void CreateUserAccountController::didBecomeVisible() {
    // Leaves no field focused when the pane appears.
    if (auto* window = view().window()) window->makeFirstResponder(nullptr);
    fullNameField_->placeholder.set(PelwickStrings::localizedOrEmpty("FULL_NAME_PLACEHOLDER"));
}

// Remembers the wish and combines it with the locks. An unlocked field follows the argument in
// both properties. A locked one is editable but disabled whatever the argument, so it shows its
// value and takes no input.
void CreateUserAccountController::makeControlsEditable(bool editable) {
    controlsEditable_ = editable;
    // A locked field stays a (disabled) field, so a screen reader still
    // reads the value it shows.
    auto apply = [editable](auto& field, bool locked) {
        field->editable.set(editable || locked);
        field->enabled.set(editable && !locked);
    };
    apply(fullNameField_, lockFullName_);
    apply(accountName_, lockUserName_);
    apply(password_, lockPassword_);
    // The password and its repeat share one lock, because opening just one of them would let them
    // drift apart.
    apply(passwordVerify_, lockPassword_);
}

void CreateUserAccountController::clearPasswords() {
    password_->clear();
    passwordVerify_->clear();
}

// MARK: - Values for the flow item

std::string CreateUserAccountController::accountNameString() const { return accountName_->stringValue(); }
// These getters read the controls directly, so after validateInputs they give the short name as it
// was written back, not as first typed.
std::string CreateUserAccountController::fullName() const { return fullNameField_->stringValue(); }
platform::Secret CreateUserAccountController::passwordString() const { return password_->secret(); }
std::string CreateUserAccountController::passwordHintString() const { return passwordHint_->stringValue(); }

// MARK: - Checking

bool CreateUserAccountController::validateInputs() {
    // Takes one snapshot of the form, so all checks see the same values.
    CreateUserAccountInput input{fullNameField_->stringValue(), accountName_->stringValue(), password_->secret(),
                                 passwordVerify_->secret(), passwordHint_->stringValue()};
    CreateUserAccountChecks checks;
    checks.minimumPasswordLength = LocalUserAccountManager::getGlobalPasswordLengthPolicy();
    checks.passwordContent = &LocalUserAccountManager::passwordContentCheck;
    // The lambdas hold the manager itself rather than the pane. With no manager, neither name
    // counts as taken.
    auto manager = manager_;
    checks.fullNameTaken = [manager](std::string_view name) {
        return manager && manager->userExistsWithFullName(name, true);
    };
    checks.shortNameTaken = [manager](std::string_view name) {
        return manager && manager->userExistsWithShortName(name, true);
    };
    const auto verdict = CreateUserAccountLogic::validate(input, checks);

    // The checked name is written back even when the check fails, so the person sees the name that
    // was judged. The flag keeps this write from counting as typing.
    if (verdict.shortName != accountName_->stringValue()) {
        settingAccountName_ = true;
        accountName_->stringValue.set(verdict.shortName);
        settingAccountName_ = false;
    }
    // Done before the alert appears, so the person returns to empty password fields.
    if (verdict.clearPasswords) clearPasswords();
    fullNameFail_ = verdict.fullNameFail;
    passwordFail_ = verdict.passwordFail;
    hintFail_ = verdict.hintFail;
    accountNameFail_->hidden.set(!verdict.shortNameFail);
    if (verdict.passed) return true;

    std::string message = PelwickStrings::localizedOrEmpty(verdict.messageKey);
    // Present just for messages that mention a length; other texts skip formatting, so a stray
    // percent sign in them does no harm.
    if (verdict.messageLength) message = formatWithLength(message, *verdict.messageLength);
    presentError(PelwickStrings::localizedOrEmpty(verdict.titleKey), message);
    if (verdict.focus != CreateUserAccountField::None) {
        // A refused value must be open to correction, even if the organisation locked it. If a
        // locked short name is already taken, the verdict points at ShortName, its lock is dropped
        // and the person can type another; otherwise the pane could not be left forwards.
        if (verdict.focus == CreateUserAccountField::FullName) lockFullName_ = false;
        if (verdict.focus == CreateUserAccountField::ShortName) lockUserName_ = false;
        if (verdict.focus == CreateUserAccountField::Password) lockPassword_ = false;
        // Has to come after the locks are dropped and before focus, since a field that is still
        // disabled can't take input.
        makeControlsEditable(true);
        focus(verdict.focus);
    }
    return false;
}

void CreateUserAccountController::focus(CreateUserAccountField field) {
    auto* window = view().window();
    // A view outside a window has no first responder to set.
    if (!window) return;
    switch (field) {
        case CreateUserAccountField::FullName: window->makeFirstResponder(fullNameField_.get()); break;
        case CreateUserAccountField::ShortName: window->makeFirstResponder(accountName_.get()); break;
        case CreateUserAccountField::Password: window->makeFirstResponder(password_.get()); break;
        case CreateUserAccountField::Hint: window->makeFirstResponder(passwordHint_.get()); break;
        case CreateUserAccountField::None: break;
    }
}

void CreateUserAccountController::presentError(const std::string& title, const std::string& message) {
    auto alert = std::make_shared<platform::ui::Alert>();
    alert->setAlertStyle(platform::ui::AlertStyle::Critical);
    alert->setMessageText(title);
    alert->setInformativeText(message);
    alert->addButton(PelwickStrings::localizedOrEmpty("GO_BACK_BUTTON"));
    auto* window = view().window();
    // The alert is a sheet and needs a window to attach to. validateInputs returns false whether
    // or not it could be shown.
    if (!window) return;
    // Nothing is left to do on dismissal: validateInputs prepares the fields and the focus without
    // waiting for the answer.
    alert->beginSheetModal(*window, [](long) {});
}

void CreateUserAccountController::displayApplySettingsErrorWithDictionary(PelwickErrorAlertDictionary dictionary) {
    if (auto window = windowController())
        window->showErrorWithDictionary(std::move(dictionary), *allowsApplySettingsErrorAlertToSkipPane());
}

void CreateUserAccountController::displayAccountNameErrorWithDictionary(PelwickErrorAlertDictionary dictionary) {
    // The name was refused, so a lock on it is dropped; the handler below then opens the field for
    // a new one.
    lockUserName_ = false;
    std::weak_ptr<CreateUserAccountController> weak = weakSelf();
    // The pane takes input again only once the alert is answered: the name
    // is marked and focused then.
    dictionary.completionHandler = [weak](long, const std::function<void()>&) {
        auto self = weak.lock();
        if (!self) return;
        if (auto window = self->windowController()) window->reenableButtonNavigation();
        self->accountNameFail_->hidden.set(false);
        self->makeControlsEditable(true);
        self->focus(CreateUserAccountField::ShortName);
    };
    displayApplySettingsErrorWithDictionary(std::move(dictionary));
}

// MARK: - Navigation

void CreateUserAccountController::readDiskUserPasswordNeed() {
    // Only the daemon may read the disk's users; its answer comes on another thread.
    diskNeedKnown_ = false;
    // Numbers each read so that late answers can be told apart. If the pane appears twice, reads 1
    // and 2 are under way; when answer 1 arrives, the counter is already 2 and the answer is
    // dropped.
    const std::uint64_t request = ++diskNeedRequest_;
    std::weak_ptr<CreateUserAccountController> weak = weakSelf();
    platform::storage::DiskEncryptionService::shared().diskUsers(
        [weak, request](std::vector<platform::storage::DiskEncryptionService::DiskUser> users) {
            platform::onMainThread([weak, request, users = std::move(users)] {
                if (auto self = weak.lock()) self->diskUserPasswordNeedRead(request, users);
            });
        });
}

// Second half of the read, on the main thread: stores the result and resumes a forward step that
// was waiting for it.
void CreateUserAccountController::diskUserPasswordNeedRead(
    std::uint64_t request, const std::vector<platform::storage::DiskEncryptionService::DiskUser>& users) {
    if (request != diskNeedRequest_) return;
    const auto need = diskUserPasswordNeed(platform::storage::StorageService::bootVolume(), users);
    needsDiskUserPassword_ = need.needed;
    // The manager gets the disk user whose password will be asked for; some encrypted volumes need
    // a password without naming a user.
    if (need.diskUser && manager_) manager_->setDiskUnlockUser(std::move(*need.diskUser));
    // Set after the need itself is stored, since forwardPaneWithHandler relies on
    // needsDiskUserPassword_ once this is true.
    diskNeedKnown_ = true;
    if (!pendingForward_) return;
    // Taken out and cleared before it is used, so one press of the forward button is answered
    // once.
    auto handler = std::move(*pendingForward_);
    pendingForward_.reset();
    continueForward(std::move(handler));
}

// Decides from its arguments alone, with no access to the pane. The default result means that no
// password is needed, and the early returns use it.
CreateUserAccountController::DiskUserPasswordNeed CreateUserAccountController::diskUserPasswordNeed(
    const std::optional<platform::storage::StorageVolume>& volume,
    const std::vector<platform::storage::DiskEncryptionService::DiskUser>& users) {
    using platform::storage::DiskEncryptionService;
    using platform::storage::VolumeKind;
    DiskUserPasswordNeed need;
    if (!volume || !volume->encrypted) return need;
    // For this kind encryption alone settles it: a password is needed, and the user list is not
    // consulted.
    if (volume->kind == VolumeKind::Velmark) {
        need.needed = true;
        return need;
    }
    // On the other kind a volume protected by nothing but its effaceable key needs no password;
    // otherwise the user list decides.
    if (volume->kind != VolumeKind::Dulvar || volume->effaceableKeyOnly) return need;
    for (const auto& user : users) {
        // The first unlock user wins. In a list of one user of another type, then unlock users A
        // and B, the result names A; with no unlock user in the list, no password is asked for.
        if (user.type != DiskEncryptionService::kDiskUnlockUserType) continue;
        need.needed = true;
        need.diskUser = platform::Value::dictionary({{"UUID", user.uuid}, {"Type", user.type}});
        break;
    }
    return need;
}

void CreateUserAccountController::forwardPaneWithHandler(NavigationHandler handler) {
    if (auto* window = view().window()) window->makeFirstResponder(nullptr);
    // The disk answer is still on its way, so the handler is parked and diskUserPasswordNeedRead
    // carries on with it. Going ahead now could skip a password that turns out to be needed.
    if (!diskNeedKnown_) {
        pendingForward_ = std::move(handler);
        return;
    }
    continueForward(std::move(handler));
}

void CreateUserAccountController::continueForward(NavigationHandler handler) {
    // The handler's second argument says whether the pane may be left: true goes on, false stays.
    if (!needsDiskUserPassword_) return handler(*this, true);
    // The prompt is a sheet and belongs on the main thread. The lambda is mutable so that the
    // handler can be moved out of it.
    platform::onMainThread([weak = weakSelf(), handler = std::move(handler)]() mutable {
        if (auto self = weak.lock()) self->askForDiskPassword(std::move(handler));
    });
}

void CreateUserAccountController::askForDiskPassword(NavigationHandler handler) {
    // The prompt asks again itself for as long as the disk refuses what is
    // typed; it ends only with an accepted password or a cancel.
    auto prompt = platform::localauth::PasswordPrompt::make(
        PelwickStrings::localizedOrEmpty("CREATE_USER_ACCOUNT_COLLECT_DISK_PASSWORD"),
        PelwickStrings::localizedOrEmpty("DISK_PASSWORD_PLACEHOLDER"),
        [](const platform::Secret& password, std::function<void(bool)> answer) {
            platform::storage::DiskEncryptionService::shared().checkDiskPassword(password, std::move(answer));
        });
    auto* window = view().window();
    // All three are needed: the prompt itself, a window to attach it to, and a manager to receive
    // the password.
    if (!prompt || !window || !manager_) {
        // Asking again could only fail again and hang the pane: stay on it,
        // as after a cancel, so the person can go back or try once more.
        HXLog("Create User: the disk password cannot be asked for");
        return stayAfterDiskPassword(std::move(handler));
    }
    // The callback below is not mutable, so its own captures are const; holding the handler
    // through a pointer still lets it be moved out after a cancel.
    auto shared = std::make_shared<NavigationHandler>(std::move(handler));
    prompt->beginSheetModalForWindow(*window, [weak = weakSelf(), shared](std::optional<platform::Secret> password) {
        auto self = weak.lock();
        if (!self) return;
        if (!password) return self->stayAfterDiskPassword(std::move(*shared));
        // Stored before the handler runs, because the handler may start the work that needs the
        // password.
        self->manager_->setDiskUnlockPassword(std::move(password));
        (*shared)(*self, true);
    });
}

// The way back into the form after a cancel or a prompt that could not be shown: fields and back
// button are enabled first, then the handler hears that the pane stays.
void CreateUserAccountController::stayAfterDiskPassword(NavigationHandler handler) {
    makeControlsEditable(true);
    if (auto back = backwardNavigateItem()) back->setEnabled(true);
    handler(*this, false);
}

void CreateUserAccountController::backwardPaneWithHandler(NavigationHandler handler) {
    if (auto* window = view().window()) window->makeFirstResponder(nullptr);
    // Closes the unlocked fields on the way out. On return they stay closed through applyPresets
    // until the policy has been prepared again.
    makeControlsEditable(false);
    handler(*this, true);
}
