/*
 * Runs a sheet that obtains a password and hands control back through a completion.
 * showForIncomingUsers resets the state and chooses between a table of candidates and a single
 * disk password field. A candidate's button opens a password panel; the answer is checked on a
 * global queue, and the main queue then accepts it, asks again or gives up. The disk password
 * takes a similar route and, once accepted, continues by itself. Continue and Cancel both close
 * through dismissWindow and differ in whether the completion runs.
 */
#include "migration/customize/FDEManagementViewController.h"

#include "app/panes/HXLogManager.h"
#include "migration/customize/CustomizeStrings.h"
#include "migration/customize/SheetButton.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/security/SecurityService.h"
#include "platform/ui/DialogSheetLayout.h"
#include "platform/ui/PasswordPanel.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"

#include <fmt/format.h>
#include <unicode/utf8.h>

namespace ui = platform::ui;
using platform::Secret;

namespace {
constexpr double kWidth = 460;
constexpr double kTableHeight = 140;

// Whether the answer is text: UTF-8 without a NUL.
bool isText(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(data, i, length, c);
        // U8_NEXT moves the index on and gives a negative value for a malformed sequence, so this
        // one test refuses both that and a NUL. An empty answer passes, as the loop never runs.
        if (c <= 0) return false;
    }
    return true;
}
}  // namespace

// One candidate being asked: the dialog, the answer's destination and the
// prompt failures in a row.
struct FDEManagementViewController::Asking {
    User user;
    PasswordCallback callback;
    std::shared_ptr<ui::PasswordPanel> panel;
    int failuresInARow = 0;
};

FDEManagementViewController::FDEManagementViewController(std::shared_ptr<platform::migration::ThisComputer> computer)
    : PelwickSheetController(kInterfaceName), computer_(std::move(computer)) {}

FDEManagementViewController::~FDEManagementViewController() = default;

std::shared_ptr<ui::Window> FDEManagementViewController::buildWindow(ui::WindowController& owner) {
    // An owner of another class makes the cast null, and no window is built.
    auto* controller = dynamic_cast<FDEManagementViewController*>(&owner);
    return controller ? controller->buildSheet() : nullptr;
}

std::shared_ptr<ui::Window> FDEManagementViewController::loadWindow() { return buildWindow(*this); }

std::string FDEManagementViewController::instructionText() const {
    return CustomizeStrings::localized(tokenOnlyMode_ ? "TOKEN_COLLECT_EXISTING_USER_PASSWORDS"
                                                      : "FDE_COLLECT_EXISTING_USER_PASSWORDS");
}

std::string FDEManagementViewController::passwordButtonLabel() {
    return CustomizeStrings::localized("FDE_COLLECT_EXISTING_USER_PASSWORD_BUTTON");
}

void FDEManagementViewController::setTokenOnlyMode(bool tokenOnly) {
    tokenOnlyMode_ = tokenOnly;
    // Before the sheet is built there is no label to change; buildSheet reads the mode when it
    // makes one, so a mode set early is not lost.
    if (instruction_) instruction_->stringValue.set(instructionText());
}

std::shared_ptr<ui::Window> FDEManagementViewController::buildSheet() {
    auto layout = std::make_shared<ui::DialogSheetLayout>(kWidth, CustomizeStrings::localized("FDE_TITLE"));
    // The controller owns these controls, so their handlers must hold it weakly; a strong link
    // would form a cycle that keeps both alive.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<FDEManagementViewController>(weak.lock()); };
    auto& column = layout->column();
    instruction_ = ui::TextField::wrappingLabel(instructionText());
    instruction_->accessibilityIdentifier.set(kInstructionLabel);
    column.addArrangedSubview(instruction_);
    tableDelegate_ = std::make_shared<FDETableDelegate>(passwordButtonLabel(), [self](const User& user) {
        if (auto me = self()) me->pressedPasswordButton(user);
    });
    userTable_ = std::make_shared<ui::TableView>();
    userTable_->accessibilityIdentifier.set(kUserTable);
    userTable_->accessibilityLabel.set(CustomizeStrings::localized("FDE_USERS"));
    userTable_->rowHeight.set(28);
    userTable_->setDataSource(tableDelegate_);
    userTable_->setDelegate(tableDelegate_);
    userTable_->heightAnchor().equalTo(kTableHeight)->setActive(true);
    column.addArrangedSubview(userTable_);
    diskPasswordField_ = std::make_shared<ui::SecureTextField>();
    diskPasswordField_->accessibilityIdentifier.set(kDiskPasswordField);
    diskPasswordField_->accessibilityLabel.set(CustomizeStrings::localized("FDE_DISK_PASSWORD"));
    diskPasswordField_->placeholder.set(CustomizeStrings::localized("FDE_DISK_PASSWORD"));
    column.addArrangedSubview(diskPasswordField_);
    authorizeDiskButton_ = std::make_shared<ui::Button>(CustomizeStrings::localized("FDE_UNLOCK_DISK"), [self](ui::Control&) {
        if (auto me = self()) me->pressedAuthorizeDiskPassword();
    });
    authorizeDiskButton_->accessibilityIdentifier.set(kAuthorizeDiskButton);
    column.addArrangedSubview(authorizeDiskButton_);
    error_ = ui::TextField::wrappingLabel({});
    error_->accessibilityIdentifier.set(kErrorLabel);
    error_->hidden.set(true);
    column.addArrangedSubview(error_);
    continueButton_ = makeSheetButton("CONTINUE_BUTTON", kContinueButton, [self] {
        if (auto me = self()) me->pressedContinue();
    });
    layout->addButtons(continueButton_, makeSheetButton("CANCEL_BUTTON", kCancelButton, [self] {
                           if (auto me = self()) me->pressedCancel();
                       }));
    // The closure keeps the layout alive after this method, so that relayout can fit the sheet
    // again whenever parts appear or disappear.
    fit_ = [layout] { layout->fitToContent(); };
    relayout();
    return layout->window();
}

void FDEManagementViewController::relayout() {
    // The table stands for the whole sheet here: the controls used below are made by the same
    // buildSheet call, which runs relayout only after the last of them exists.
    if (!userTable_) return;
    // The disk-password field takes the table's place when there is no candidate.
    userTable_->hidden.set(diskPasswordOnly_);
    diskPasswordField_->hidden.set(!diskPasswordOnly_);
    authorizeDiskButton_->hidden.set(!diskPasswordOnly_);
    continueButton_->enabled.set(continueEnabled_);
    if (fit_) fit_();
}

void FDEManagementViewController::setContinueEnabled(bool enabled) {
    continueEnabled_ = enabled;
    relayout();
}

void FDEManagementViewController::showError(const std::string& text) {
    if (!error_) return;
    error_->stringValue.set(text);
    error_->hidden.set(text.empty());
    // The error line changes the height of the content when it appears, disappears or wraps, so
    // the sheet is fitted again.
    relayout();
}

void FDEManagementViewController::showForIncomingUsers(
    std::vector<std::shared_ptr<platform::migration::IncomingUser>> incomingUsers, ui::Window& overWindow,
    std::function<void()> completionHandler) {
    // Without a window the call ends here, and the completion is neither kept nor run.
    if (!window()) return;
    incomingUsers_ = std::move(incomingUsers);
    completionHandler_ = std::move(completionHandler);
    userList_.clear();
    // The mode decides which list is read, so setTokenOnlyMode must be called before showing. With
    // no computer the list stays empty, which leads to the disk password case.
    if (computer_) userList_ = tokenOnlyMode_ ? computer_->secureTokenAdministrators() : computer_->diskEncryptionUsers();
    diskPasswordOnly_ = userList_.empty();
    if (diskPasswordOnly_)
        HXLog("Found no AdminsWithST or FDESignedMigratableUsers, falling to Disk User case.");
    bool known = false;
    // One candidate whose password is already held is enough: with three users, one of them
    // answered earlier, Continue starts enabled. An empty list leaves it off.
    for (const auto& user : userList_) known = known || !user->clearPassword().empty();
    // Wipes what an earlier showing may have left, both the accepted password and the typed one.
    fdePassword_.clear();
    diskPasswordField_->clear();
    instruction_->stringValue.set(instructionText());
    showError({});
    tableDelegate_->setBackingData(userList_);
    userTable_->reloadData();
    // Also applies the new diskPasswordOnly_ to the controls, through relayout.
    setContinueEnabled(known);
    sheetWindow_ = &overWindow;
    showForWindow(overWindow, [](long) {});
}

void FDEManagementViewController::pressedPasswordButton(const User& sender) {
    if (!sender) return;
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    retrieveAndValidatePasswordForAdmin(sender, [weak, sender](std::optional<Secret> password, bool cancelled) {
        auto me = std::static_pointer_cast<FDEManagementViewController>(weak.lock());
        if (!me || cancelled) return;
        if (!password) {
            // Nothing could be asked: the candidate and Continue stay as they were.
            me->showError(CustomizeStrings::localized("FDE_COLLECT_PASSWORD_UNAVAILABLE"));
            return;
        }
        // A password reaches this point only after the account check accepted it, so it is stored
        // without another test.
        sender->setClearPassword(std::move(*password));
        me->showError({});
        me->setContinueEnabled(true);
    });
}

void FDEManagementViewController::retrieveAndValidatePasswordForAdmin(const User& admin, PasswordCallback callback) {
    auto asking = std::make_shared<Asking>();
    asking->user = admin;
    asking->callback = std::move(callback);
    if (auto refusal = platform::security::SecurityService::createGenericPasswordItem()) {
        HXLog("Could not create the password item: " + HXSafeErrorString(&*refusal));
        // Queued, so the callback runs after this method has returned. The false flag tells this
        // case from a cancel and makes pressedPasswordButton show its message.
        platform::DispatchQueue::main()->async([asking] { asking->callback(std::nullopt, false); });
        return;
    }
    const std::string prompt = CustomizeStrings::formatted("FDE_COLLECT_PASSWORD_PROMPT", {admin->displayName()});
    ui::PasswordPanel::Texts texts;
    texts.message = prompt;
    texts.placeholder = CustomizeStrings::localized("FDE_PASSWORD_PLACEHOLDER");
    // The finished prompt is itself the argument here. Since formatted does not search inserted
    // text, a display name that contains "%@" comes through unchanged.
    texts.failure = CustomizeStrings::formatted("FDE_COLLECT_PASSWORD_INCORRECT", {prompt});
    texts.okTitle = CustomizeStrings::localized("OK_BUTTON");
    texts.cancelTitle = CustomizeStrings::localized("CANCEL_BUTTON");
    asking->panel = std::make_shared<ui::PasswordPanel>(texts);
    // This second reference lets dismissWindow end the panel if the sheet closes while the
    // question is still open.
    panel_ = asking->panel;
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    if (auto* sheet = window())
        asking->panel->beginSheetModal(*sheet, [weak, asking](std::optional<Secret> password) {
            if (auto me = std::static_pointer_cast<FDEManagementViewController>(weak.lock()))
                me->answered(asking, std::move(password));
        });
}

void FDEManagementViewController::answered(const std::shared_ptr<Asking>& asking, std::optional<Secret> password) {
    if (!password) {
        panel_.reset();
        asking->callback(std::nullopt, true);
        return;
    }
    // Such an answer never reaches the account check and counts as a prompt failure, not as a
    // wrong password.
    if (!isText(password->reveal())) return askAgain(asking, false);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // Both queued steps below share this one object instead of each holding a copy of the
    // password.
    auto shared = std::make_shared<Secret>(std::move(*password));
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([weak, asking, shared] {
        const auto verdict = asking->user->validatePassword(*shared);
        platform::DispatchQueue::main()->async([weak, asking, shared, verdict] {
            auto me = std::static_pointer_cast<FDEManagementViewController>(weak.lock());
            if (!me) return;
            // The verdict has three outcomes: none means the check could not be made and counts
            // towards the limit, false is a wrong password, and true ends the asking.
            if (!verdict) return me->askAgain(asking, false);
            const std::string name = asking->user->displayName();
            if (!*verdict) {
                HXLog(fmt::format("Password validation for AdminWithST: {} - Failure", name));
                return me->askAgain(asking, true);
            }
            HXLog(fmt::format("Password validation for AdminWithST: {} - Success", name));
            asking->panel->end();
            me->panel_.reset();
            // The password is moved out before the shared object is cleared; the other order would
            // hand the callback an empty one.
            Secret password = std::move(*shared);
            shared->clear();
            asking->callback(std::move(password), false);
        });
    });
}

void FDEManagementViewController::askAgain(const std::shared_ptr<Asking>& asking, bool wrongPassword) {
    if (wrongPassword) {
        // A wrong password proves that the check works, so the row of failures starts again. Two
        // failures, a wrong password and two more failures count 1, 2, 0, 1, 2 and the asking goes
        // on; three failures running reach 3 and stop it.
        asking->failuresInARow = 0;
    } else if (++asking->failuresInARow >= kMaximumPromptFailures) {
        HXLog(fmt::format("The password prompt failed {} times in a row: asking stops", asking->failuresInARow));
        asking->panel->end();
        panel_.reset();
        // Reported as a cancel, so pressedPasswordButton leaves the candidate, the message and
        // Continue as they were.
        asking->callback(std::nullopt, true);
        return;
    }
    asking->panel->showFailure();
}

void FDEManagementViewController::pressedAuthorizeDiskPassword() {
    if (!window()) return;
    // Takes the focus from the field before its secret is read below.
    window()->makeFirstResponder(nullptr);
    if (!computer_ || !computer_->isDiskBased()) return;
    auto candidate = std::make_shared<Secret>(diskPasswordField_->secret());
    // The check gets its own reference to the computer, so it does not depend on the controller
    // still being there.
    auto computer = computer_;
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([weak, computer, candidate] {
        const bool accepted = computer->acceptsDiskPassword(*candidate);
        platform::DispatchQueue::main()->async([weak, candidate, accepted] {
            auto me = std::static_pointer_cast<FDEManagementViewController>(weak.lock());
            // The person may have closed the sheet while the check ran; the late result is then
            // dropped, so that a Cancel is not followed by a Continue.
            if (!me || !accepted || !isShown(*me)) return candidate->clear();
            // Must be set before pressedContinue, whose completion reads it and which wipes it
            // afterwards.
            me->fdePassword_ = *candidate;
            candidate->clear();
            me->pressedContinue();
        });
    });
}

void FDEManagementViewController::pressedContinue() {
    if (auto* sheet = window()) sheet->makeFirstResponder(nullptr);
    // Taken out of the member before anything else runs, so a second press finds no handler. The
    // member is then set to null explicitly, because a moved-from std::function has no defined
    // content.
    auto completion = std::move(completionHandler_);
    completionHandler_ = nullptr;
    // Closing empties userList_ before the completion runs, so the completion cannot find the
    // candidates there. The disk password is left in place for it, which is why the callers of
    // dismissWindow clear that themselves.
    dismissWindow();
    if (completion) completion();
    // The page has taken what it needs in the completion.
    fdePassword_.clear();
}

void FDEManagementViewController::pressedCancel() {
    // Dropping the handler first makes sure that no later press can run it.
    completionHandler_ = nullptr;
    dismissWindow();
    fdePassword_.clear();
}

void FDEManagementViewController::dismissWindow() {
    // The panel lies over this sheet, so it is ended before the sheet is.
    if (panel_) panel_->end();
    panel_.reset();
    // Ends the sheet only if it is up; the clearing below takes place either way.
    if (isShown(*this)) endSheet();
    if (diskPasswordField_) diskPasswordField_->clear();
    userList_.clear();
    // The table's delegate holds its own copy of the list, so both are emptied to let go of the
    // users.
    if (tableDelegate_) tableDelegate_->setBackingData({});
    sheetWindow_ = nullptr;
}
