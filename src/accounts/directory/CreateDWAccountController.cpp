/*
 * Builds and runs the pane where the user picks a directory account, a local account or, when it
 * is offered, the installer's cloned account. Each appearance reads the installer's state afresh
 * and then derives the texts and radio options from it, so the radio group and the option table
 * have to keep the same order. Enter in a credential field selects the directory account and moves
 * on to the next pane. A separate prompt takes the installer's password, has it checked on a
 * background queue and reports on the main queue, leaving a verified password with the account
 * manager.
 */
#include "accounts/directory/CreateDWAccountController.h"

#include "platform/directory/DirectoryNode.h"

#include "accounts/AccountCreationBaseFlowItem.h"
#include "accounts/LocalUserAccountManager.h"
#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickStrings.h"
#include "app/window/PelwickWindowController.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/state/HXDebugValues.h"
#include "flow/state/HXMarkerFiles.h"
#include "flow/state/SetupStateManager.h"
#include "platform/build/BuildInfo.h"
#include "platform/directory/DirectoryNode.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/PasswordPanel.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/RadioGroup.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace {

#define PANE_LOG(text) HXLOG_AT("CreateDWAccountController", (text))

// The radio buttons in the order shown; the installer's account only when offered.
constexpr CreateAccountType kOptionTypes[] = {CreateAccountType::Directory, CreateAccountType::Local,
                                              CreateAccountType::Cloned};

// A missing key and a value that is not a string both come back as an empty string, so callers can
// put the result straight into a text.
std::string setupAdminText(const char* key) {
    const auto value = HXSetupAdminPlistValueForKey(key);
    const auto* text = value ? value->stringValue() : nullptr;
    return text ? *text : std::string();
}

}  // namespace

CreateDWAccountController::CreateDWAccountController() : PelwickViewController(kInterfaceName) {
    setIdentifier(kPaneIdentifier);
}

CreateDWAccountController::~CreateDWAccountController() = default;

// Needs a shared_ptr that already owns the controller, since shared_from_this() throws otherwise.
// The constructor therefore can't call it, nor build the interface, which depends on it.
std::weak_ptr<CreateDWAccountController> CreateDWAccountController::weakSelf() {
    return std::static_pointer_cast<CreateDWAccountController>(shared_from_this());
}

// The manager may be null; the methods that use it test for that first.
void CreateDWAccountController::setLocalUserAccountManager(std::shared_ptr<LocalUserAccountManager> manager) {
    manager_ = std::move(manager);
}

std::shared_ptr<platform::ui::View> CreateDWAccountController::loadView() { return buildInterface(); }

// Built on the first call and then reused. template_ is assigned before sharedView() is asked for,
// so a nested call during view loading would get this same template instead of starting a second
// one. The const_cast is there because sharedView() is called from a const method.
std::shared_ptr<platform::ui::OnboardingTemplateView> CreateDWAccountController::templateView() const {
    if (!template_) {
        template_ = std::make_shared<platform::ui::OnboardingTemplateView>(
            PelwickStrings::localizedOrEmpty("CREATE_DW_ACCOUNT_TITLE"));
        template_->contentLayoutStyle.set(1);
        template_->extraWideContent.set(false);
        template_->setContentView(const_cast<CreateDWAccountController*>(this)->sharedView());
    }
    return template_;
}

// The local account answers an empty string, not an absent value, so a caller testing only for
// presence still finds one. The directory and cloned accounts both answer the creation text.
std::optional<std::string> CreateDWAccountController::windowLevelApplicationUIString() const {
    if (accountType_ == CreateAccountType::Local) return std::string();
    return PelwickStrings::localizedOrEmpty("CREATING_ACCOUNT");
}

// MARK: - The interface

std::shared_ptr<platform::ui::View> CreateDWAccountController::buildInterface() {
    using namespace platform::ui;
    // The order of the addArrangedSubview() calls is the order on screen: description, choice,
    // cloned description, then each credential field followed by its error label.
    auto root = std::make_shared<StackView>(Orientation::Vertical);
    root->spacing.set(10);
    root->alignment.set(StackAlignment::Leading);
    root->accessibilityIdentifier.set(kInterfaceName);

    // Starts empty because the text depends on the installer's state; applyTexts() fills it in.
    description_ = TextField::wrappingLabel(std::string());
    description_->accessibilityIdentifier.set("DWAccountDescription");
    // A wrapping label needs a known width to break its lines at.
    LayoutConstraint::activate({description_->widthAnchor().equalTo(420)});
    root->addArrangedSubview(description_);

    // The controller owns the controls and the controls own their actions, so a strong pointer in
    // an action would form a cycle and keep the pane alive.
    std::weak_ptr<CreateDWAccountController> weak = weakSelf();
    accountTypeChoice_ = std::make_shared<RadioGroup>();
    accountTypeChoice_->accessibilityIdentifier.set("DWAccountType");
    accountTypeChoice_->setAction([weak](Control& sender) {
        if (auto self = weak.lock()) self->buttonAction(sender);
    });
    root->addArrangedSubview(accountTypeChoice_);

    clonedDescription_ = TextField::wrappingLabel(std::string());
    clonedDescription_->accessibilityIdentifier.set("DWAccountUseClonedDescription");
    clonedDescription_->hidden.set(true);
    LayoutConstraint::activate({clonedDescription_->widthAnchor().equalTo(420)});
    root->addArrangedSubview(clonedDescription_);

    // The labels stay hidden: the placeholders name the fields, for a screen reader too.
    usernameField_ = std::make_shared<TextField>();
    usernameField_->editable.set(true);
    usernameField_->accessibilityIdentifier.set("DWUsername");
    usernameField_->accessibilityLabel.set(PelwickStrings::localizedOrEmpty("NAME_PLACEHOLDER"));
    usernameField_->setAction([weak](Control&) {
        if (auto self = weak.lock()) self->pressedEnterForDWCredentials();
    });
    LayoutConstraint::activate({usernameField_->widthAnchor().equalTo(320)});
    root->addArrangedSubview(usernameField_);
    usernameInvalid_ = TextField::label(PelwickStrings::localizedOrEmpty("DW_ACCOUNT_USERNAME_INVALID"));
    usernameInvalid_->accessibilityIdentifier.set("DWUsernameInvalid");
    // Shown only after setUsernameValid(false).
    usernameInvalid_->hidden.set(true);
    root->addArrangedSubview(usernameInvalid_);

    passwordField_ = std::make_shared<SecureTextField>();
    passwordField_->editable.set(true);
    passwordField_->accessibilityIdentifier.set("DWPassword");
    passwordField_->accessibilityLabel.set(PelwickStrings::localizedOrEmpty("PASSWORD_PLACEHOLDER"));
    passwordField_->setAction([weak](Control&) {
        if (auto self = weak.lock()) self->pressedEnterForDWCredentials();
    });
    LayoutConstraint::activate({passwordField_->widthAnchor().equalTo(320)});
    root->addArrangedSubview(passwordField_);
    passwordInvalid_ = TextField::label(PelwickStrings::localizedOrEmpty("DW_ACCOUNT_PASSWORD_INVALID"));
    passwordInvalid_->accessibilityIdentifier.set("DWPasswordInvalid");
    passwordInvalid_->hidden.set(true);
    root->addArrangedSubview(passwordInvalid_);
    return root;
}

// Answers an empty string as long as the interface has not been built, so it can be called before
// the pane is shown.
std::string CreateDWAccountController::username() const {
    return usernameField_ ? usernameField_->stringValue() : std::string();
}

// Like username(), answers an empty value before the interface exists.
platform::Secret CreateDWAccountController::password() const {
    return passwordField_ ? passwordField_->secret() : platform::Secret();
}

void CreateDWAccountController::clearPassword() {
    if (passwordField_) passwordField_->clear();
}

// The view() call comes first so that the label exists before it is used, even if the pane has not
// been shown yet. The label's hidden state is the validity itself: valid hides it, invalid shows
// it.
void CreateDWAccountController::setUsernameValid(bool valid) {
    usernameValid_ = valid;
    (void)view();
    usernameInvalid_->hidden.set(valid);
}

// Works like setUsernameValid(); the typed password is left in the field either way.
void CreateDWAccountController::setPasswordValid(bool valid) {
    passwordValid_ = valid;
    (void)view();
    passwordInvalid_->hidden.set(valid);
}

// MARK: - Appearing

void CreateDWAccountController::refreshInstallUserState() {
    hasInstallUser_ = AccountCreationBaseFlowItem::installUserExists();
    // Offering the installer's account takes both the account and the setup admin plist.
    showCloneInterface_ = hasInstallUser_ && HXSetupAdminPlistExists();
    if (platform::BuildInfo::hasInternalContent("corvane.Arvenel") &&
        HXDebugInitializationDictValueForKey("IsInstallUser")) {
        hasInstallUser_ = true;
        PANE_LOG("Debug: IsInstallUser is forced to YES - plist must be in place!");
    }
    installUserFullName_ = setupAdminText("FullName");
}

// Relies on refreshInstallUserState() having run, because it reads the clone flag and the
// installer's full name.
void CreateDWAccountController::applyTexts() {
    auto page = templateView();
    std::vector<std::string> options;
    if (showCloneInterface_) {
        PANE_LOG("Showing DW account creation pane for clone user");
        page->title.set(PelwickStrings::localizedOrEmpty("CREATE_USER_ACCOUNT_TITLE"));
        const auto text = PelwickStrings::localizedOrEmpty("DW_ACCOUNT_ADMIN_USE_CLONED_DESCRIPTION");
        description_->stringValue.set(text);
        page->bodyText.set(text);
        clonedDescription_->stringValue.set(formatWithArgument(
            PelwickStrings::localizedOrEmpty("DW_ACCOUNT_ADMIN_USE_CLONED_RADIO_DESCRIPTION"), installUserFullName_));
    }
    // Without a setup state manager the type is looked up with a null configuration manager.
    const auto userCreationType = HXNeighbourDefaults::userCreationType(
        setupStateManager() ? setupStateManager()->cloudConfigurationManager().get() : nullptr);
    const auto texts = createDWAccountTexts(userCreationType, showCloneInterface_);
    // A description key found here replaces the text the clone branch has just set; without a key
    // the earlier text stays.
    if (texts.descriptionKey) {
        const auto text = PelwickStrings::localizedOrEmpty(*texts.descriptionKey);
        description_->stringValue.set(text);
        page->bodyText.set(text);
    }
    // Pushed in the order of kOptionTypes, because an option's index is what maps it back to an
    // account type. The cloned option comes last, so leaving it out does not shift the other two.
    options.push_back(PelwickStrings::localizedOrEmpty(texts.directoryRadioKey));
    options.push_back(PelwickStrings::localizedOrEmpty(texts.localRadioKey));
    if (showCloneInterface_)
        options.push_back(formatWithArgument(PelwickStrings::localizedOrEmpty("DW_ACCOUNT_ADMIN_USE_CLONED"),
                                             installUserFullName_));
    accountTypeChoice_->setOptions(options);
    clonedDescription_->hidden.set(!showCloneInterface_);
    // The installer's account is no choice once it is not offered.
    if (!showCloneInterface_ && accountType_ == CreateAccountType::Cloned) accountType_ = CreateAccountType::Local;
    // Puts the selection back on the current type. For example, if the cloned account was chosen
    // and is no longer offered, the type has just become Local, there are two options, and index 1
    // is selected.
    for (std::size_t i = 0; i < options.size(); ++i)
        if (kOptionTypes[i] == accountType_) accountTypeChoice_->selectedIndex.set(static_cast<long>(i));
}

void CreateDWAccountController::willBecomeVisible() {
    (void)view();
    // Has to come before applyTexts(), which would otherwise show the state of the previous
    // appearance.
    refreshInstallUserState();
    applyTexts();
    // Runs at each appearance, so a flag set during an earlier visit does not carry over.
    if (manager_) manager_->setShouldCreateUser(false);
    usernameField_->placeholder.set(PelwickStrings::localizedOrEmpty("NAME_PLACEHOLDER"));
    passwordField_->placeholder.set(PelwickStrings::localizedOrEmpty("PASSWORD_PLACEHOLDER"));
}

// MARK: - Choosing

void CreateDWAccountController::setAccountType(CreateAccountType type) {
    // Needs the interface to be built. The type is stored even if no button stands for it: with
    // two options, Cloned matches neither index and the selection stays where it was.
    accountType_ = type;
    for (std::size_t i = 0; i < accountTypeChoice_->count(); ++i)
        if (kOptionTypes[i] == type && accountTypeChoice_->selectedIndex() != static_cast<long>(i))
            accountTypeChoice_->selectedIndex.set(static_cast<long>(i));
}

// Takes the type from the selected index. Another kind of sender, a negative index or one past the
// three table entries leaves the type unchanged.
void CreateDWAccountController::buttonAction(platform::ui::Control& sender) {
    auto* group = dynamic_cast<platform::ui::RadioGroup*>(&sender);
    if (!group) return;
    const long index = group->selectedIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= std::size(kOptionTypes)) return;
    accountType_ = kOptionTypes[index];
}

// Enter in a credential field counts as choosing the directory account, so the radio selection is
// moved there before the pane advances. The empty checks only put the placeholders back;
// goToNextPane() runs in either case.
void CreateDWAccountController::pressedEnterForDWCredentials() {
    if (accountType_ != CreateAccountType::Directory) setAccountType(CreateAccountType::Directory);
    if (usernameField_->stringValue().empty())
        usernameField_->placeholder.set(PelwickStrings::localizedOrEmpty("NAME_PLACEHOLDER"));
    if (passwordField_->isEmpty())
        passwordField_->placeholder.set(PelwickStrings::localizedOrEmpty("PASSWORD_PLACEHOLDER"));
    goToNextPane();
}

void CreateDWAccountController::displayApplySettingsErrorWithDictionary(PelwickErrorAlertDictionary dictionary) {
    // Without a window controller the error is not shown. The skip setting is dereferenced, so it
    // must hold a value by the time an error arrives.
    if (auto window = windowController())
        window->showErrorWithDictionary(std::move(dictionary), *allowsApplySettingsErrorAlertToSkipPane());
}

// MARK: - The installer's password

bool CreateDWAccountController::installerPasswordVerifies(const platform::Secret& password) {
    // No answer from the directory counts as a wrong password.
    return platform::directory::DirectoryNode::verifyInstallerPassword(password).value_or(false);
}

void CreateDWAccountController::promptForClonedUserPasswordWithCompletion(std::function<void(bool)> completion) {
    // Drops the controller argument, so the completion sees the same false for a declined prompt,
    // too many wrong passwords and a controller that has gone.
    promptForClonedUserPasswordWithHandler(
        [completion = std::move(completion)](CreateDWAccountController*, bool verified) { completion(verified); });
}

void CreateDWAccountController::promptForClonedUserPasswordWithHandler(ClonedPasswordHandler handler) {
    // The handler passes through several nested closures; sharing it lets them all call one object
    // instead of copies of it.
    auto shared = std::make_shared<ClonedPasswordHandler>(std::move(handler));
    std::weak_ptr<CreateDWAccountController> weak = weakSelf();
    // Queued even when the caller is already on the main thread, so there the handler can't run
    // before this method has returned.
    platform::DispatchQueue::main()->async([weak, shared] {
        auto self = weak.lock();
        if (!self) return (*shared)(nullptr, false);
        PANE_LOG("Prompting for cloned user password");
        auto* window = self->view().window();
        // A view that is in no window has nowhere to attach the sheet, which is reported as not
        // verified.
        if (!window) return self->finishClonedUserPrompt(false, shared);
        // Each prompt starts with the full number of attempts, whatever happened in an earlier
        // one.
        self->clonedPasswordAttempts_ = 0;
        // The name is read from the plist here rather than taken from installUserFullName_, so the
        // prompt does not depend on the pane having appeared.
        auto panel = std::make_shared<platform::ui::PasswordPanel>(platform::ui::PasswordPanel::Texts{
            formatWithArgument(PelwickStrings::localizedOrEmpty("DW_ACCOUNT_CLONED_USER_PASSWORD_PROMPT"),
                               setupAdminText("FullName")),
            PelwickStrings::localizedOrEmpty("DW_ACCOUNT_CLONED_USER_PASSWORD_PLACEHOLDER"),
            PelwickStrings::localizedOrEmpty("DW_ACCOUNT_CLONED_USER_PASSWORD_FAILED"),
            PelwickStrings::localizedOrEmpty("OK_BUTTON"), PelwickStrings::localizedOrEmpty("CANCEL_BUTTON")});
        // The panel is given the closure below, so a strong pointer in it could make the panel
        // keep itself alive.
        std::weak_ptr<platform::ui::PasswordPanel> weakPanel = panel;
        panel->beginSheetModal(*window, [weak, weakPanel, shared](std::optional<platform::Secret> password) {
            auto self = weak.lock();
            if (!self) return (*shared)(nullptr, false);
            if (!password) {
                PANE_LOG("User declined to supply cloned user password");
                return self->finishClonedUserPrompt(false, shared);
            }
            if (auto panel = weakPanel.lock()) self->checkClonedUserPassword(panel, std::move(*password), shared);
        });
    });
}

void CreateDWAccountController::checkClonedUserPassword(const std::shared_ptr<platform::ui::PasswordPanel>& panel,
                                                        platform::Secret password,
                                                        std::shared_ptr<ClonedPasswordHandler> handler) {
    // The directory checks it (the daemon, which alone reads the verifiers);
    // the call waits on its answer, so it runs off the main thread.
    std::weak_ptr<CreateDWAccountController> weak = weakSelf();
    // Both closures below capture by copy; sharing the Secret means they refer to one password,
    // released along with the last of them.
    auto candidate = std::make_shared<platform::Secret>(std::move(password));
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([=] {
        const bool verified = installerPasswordVerifies(*candidate);
        // The attempt counter, the panel and the manager are touched only after this return to the
        // main queue.
        platform::DispatchQueue::main()->async([=] {
            auto self = weak.lock();
            if (!self) return (*handler)(nullptr, false);
            if (!verified) {
                // The counter is raised before the comparison. With a limit of 3, say, the first
                // two wrong passwords give 1 and 2 and show the failure, while the third gives 3
                // and ends the prompt.
                if (++self->clonedPasswordAttempts_ < kMaxClonedPasswordAttempts) return panel->showFailure();
                PANE_LOG("Too many wrong passwords for the installer's account");
                panel->end();
                return self->finishClonedUserPrompt(false, handler);
            }
            PANE_LOG("Install user password verified");
            panel->end();
            if (self->manager_) {
                // The cloned password is stored whatever type is selected. It also becomes the new
                // account's password only if the cloned account is the choice at the moment the
                // reply arrives.
                self->manager_->setClonedUserPassword(*candidate);
                if (self->accountType_ == CreateAccountType::Cloned) self->manager_->setPassword(*candidate);
            }
            self->finishClonedUserPrompt(true, handler);
        });
    });
}

void CreateDWAccountController::finishClonedUserPrompt(bool verified,
                                                       const std::shared_ptr<ClonedPasswordHandler>& handler) {
    // After a failure the controls and the back item, if there is one, are enabled before the
    // handler runs, so the user can choose again. Success leaves them as they are for the handler
    // to deal with.
    if (!verified) {
        setControlsEnabled(true);
        if (auto back = backwardNavigateItem()) back->setEnabled(true);
    }
    (*handler)(this, verified);
}
