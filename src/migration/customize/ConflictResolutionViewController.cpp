/*
 * Walks a list of incoming users whose accounts may clash with existing ones, showing them one at
 * a time on a sheet. showForConflictedUsers() fills the queue, and nextUser() takes its front,
 * sets the defaults and refreshes the controls. Edits and radio choices go straight into the
 * current user object, so Continue has nothing to copy: it checks that the user is settled and
 * advances. An emptied queue completes with false; Cancel first puts the users back as they were
 * saved and completes with true. Both ends pass through dismissWindow(), which clears the state of
 * the walk.
 */
#include "migration/customize/ConflictResolutionViewController.h"

#include "app/panes/HXLogManager.h"
#include "migration/customize/CustomizeStrings.h"
#include "migration/customize/SheetButton.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/migration/ThisComputer.h"
#include "platform/ui/DialogSheetLayout.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"

#include <fmt/format.h>

#include <algorithm>

namespace ui = platform::ui;
using platform::Value;

namespace {

constexpr double kWidth = 480;
// The tags tell changedResolution() which radio was pressed, and match the values of
// keepUserState_: 1 keeps both users, 0 replaces the existing one.
constexpr int kKeepTag = 1;
constexpr int kReplaceTag = 0;

// Blank text gives an empty string. For two spaces, "Ann" and a tab, first is 2 and the last kept
// index is 4, so three characters are copied from index 2.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Runs on the main thread now, or soon when called from another.
void onMain(std::function<void()> work) {
    if (platform::RunLoop::isMainThread())
        work();
    else
        platform::DispatchQueue::main()->async(std::move(work));
}

}  // namespace

ConflictResolutionViewController::ConflictResolutionViewController(
    std::vector<platform::directory::UserRecord> existingUsers, ShortNameCheck shortNameCheck)
    : PelwickSheetController(kInterfaceName),
      existingUsers_(std::move(existingUsers)),
      shortNameCheck_(std::move(shortNameCheck)) {}

ConflictResolutionViewController::~ConflictResolutionViewController() = default;

// A controller of another class gets no window.
std::shared_ptr<ui::Window> ConflictResolutionViewController::buildWindow(ui::WindowController& owner) {
    auto* controller = dynamic_cast<ConflictResolutionViewController*>(&owner);
    return controller ? controller->buildSheet() : nullptr;
}

std::shared_ptr<ui::Window> ConflictResolutionViewController::loadWindow() { return buildWindow(*this); }

std::shared_ptr<ui::Window> ConflictResolutionViewController::buildSheet() {
    auto layout = std::make_shared<ui::DialogSheetLayout>(kWidth, CustomizeStrings::localized("CONFLICT_TITLE"));
    // The handlers hold the controller weakly: it keeps the controls, and the controls keep the
    // handlers, so a strong pointer would form a cycle and neither would be freed. It also means
    // the controller must already be owned by a shared_ptr when the sheet is built.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<ConflictResolutionViewController>(weak.lock()); };
    auto& column = layout->column();
    auto label = [&column](const char* identifier) {
        auto field = ui::TextField::wrappingLabel({});
        field->accessibilityIdentifier.set(identifier);
        column.addArrangedSubview(field);
        return field;
    };
    sequence_ = label(kSequenceLabel);
    description_ = label(kDescriptionLabel);
    keepUserRadioButton_ = ui::Button::radio({}, [self](ui::Control&) {
        if (auto me = self()) me->changedResolution(kKeepTag);
    });
    keepUserRadioButton_->tag.set(kKeepTag);
    keepUserRadioButton_->accessibilityIdentifier.set(kKeepRadio);
    column.addArrangedSubview(keepUserRadioButton_);
    keepMessage_ = label(kKeepMessageLabel);
    shortNameField_ = std::make_shared<ui::TextField>();
    shortNameField_->accessibilityIdentifier.set(kShortNameField);
    shortNameField_->accessibilityLabel.set(CustomizeStrings::localized("CONFLICT_SHORTNAME"));
    // Typed text goes to the current user's import name at once. The opposite direction, from the
    // user object to the field, is set up in setCurrentUser().
    fieldWatches_.push_back(shortNameField_->textDidChange.connect([self] {
        if (auto me = self(); me && me->currentUser_) me->currentUser_->shortNameForImport.set(me->shortNameField_->stringValue());
    }));
    column.addArrangedSubview(shortNameField_);
    longNameField_ = std::make_shared<ui::TextField>();
    longNameField_->accessibilityIdentifier.set(kLongNameField);
    longNameField_->accessibilityLabel.set(CustomizeStrings::localized("CONFLICT_LONGNAME"));
    fieldWatches_.push_back(longNameField_->textDidChange.connect([self] {
        if (auto me = self(); me && me->currentUser_) me->currentUser_->longNameForImport.set(me->longNameField_->stringValue());
    }));
    column.addArrangedSubview(longNameField_);
    replaceUserRadioButton_ = ui::Button::radio({}, [self](ui::Control&) {
        if (auto me = self()) me->changedResolution(kReplaceTag);
    });
    replaceUserRadioButton_->tag.set(kReplaceTag);
    replaceUserRadioButton_->accessibilityIdentifier.set(kReplaceRadio);
    column.addArrangedSubview(replaceUserRadioButton_);
    saveDeletedUserCheckbox_ = ui::Button::checkbox(CustomizeStrings::localized("CONFLICT_SAVE_HOME"), [self](ui::Control&) {
        if (auto me = self(); me && me->currentUser_)
            me->currentUser_->setShouldPreserveConflictedHomeDirectory(me->saveDeletedUserCheckbox_->state() ==
                                                                        ui::ControlState::On);
    });
    saveDeletedUserCheckbox_->accessibilityIdentifier.set(kSaveHomeCheckbox);
    column.addArrangedSubview(saveDeletedUserCheckbox_);
    saveDeletedUserCheckboxLabel_ = label("Keep Home Folder Note");
    saveDeletedUserCheckboxLabel_->stringValue.set(CustomizeStrings::localized("CONFLICT_SAVE_HOME_NOTE"));
    problemLabel_ = label(kProblemLabel);
    continueButton_ = makeSheetButton("CONTINUE_BUTTON", kContinueButton, [self] {
        if (auto me = self()) me->pressedContinue();
    });
    layout->addButtons(continueButton_, makeSheetButton("CANCEL_BUTTON", kCancelButton, [self] {
                           if (auto me = self()) me->pressedCancel();
                       }));
    // The closure also keeps the layout object alive after this function returns, so that
    // relayout() can go on using it.
    fit_ = [layout] { layout->fitToContent(); };
    // Works only now that the labels and fields exist; it applies a rename permission or problem
    // set before the sheet was built.
    relayout();
    return layout->window();
}

void ConflictResolutionViewController::showForConflictedUsers(std::vector<User> users, std::vector<User> nonAdmins,
                                                              bool allowConflictedOverwrite, ui::Window& overWindow,
                                                              Completion completion) {
    if (!window()) return;
    initialUsers_ = std::move(users);
    nonAdmins_ = std::move(nonAdmins);
    // Comes after the new list is stored, because restoreUserState() walks initialUsers_, which
    // the earlier walk's dismissWindow() emptied. That call emptied restoreState_ too, so here the
    // users get both flags false and their import names reset.
    if (didFinishResolvingAllConflicts_) {
        HXLog("Conflict Resolution: Already finished resolving all conflicts - restarting now");
        restoreUserState();
        didFinishResolvingAllConflicts_ = false;
    }
    std::string all, standard;
    for (const auto& user : initialUsers_) all += (all.empty() ? "" : ", ") + user->name();
    for (const auto& user : nonAdmins_) standard += (standard.empty() ? "" : ", ") + user->name();
    HXLog(fmt::format("Conflict Resolution: All users = ({}) | nonAdmins = ({}) | allowConflictedOverwrite = {}", all,
                      standard, allowConflictedOverwrite ? 1 : 0));
    allowConflictedOverwrite_ = allowConflictedOverwrite;
    // Must precede nextUser(), which already changes both saved flags on the first user.
    saveRestoreState();
    totalConflicts_ = initialUsers_.size();
    showSequenceField_ = totalConflicts_ > 1;
    // Stored before nextUser(), since an empty list finishes inside that call and takes the
    // handler from here.
    completionHandler_ = std::move(completion);
    remainingUsers_.assign(initialUsers_.begin(), initialUsers_.end());
    nextUser();
    // A list that needed nothing settled has already ended the walk.
    if (!currentUser_) return;
    sheetWindow_ = &overWindow;
    showForWindow(overWindow, [](long) {});
}

// Gives the texts the two names they compare. With a conflict, both entries hold the same import
// name: the short one if that is what clashes, otherwise the long one. Without a conflict, the
// source is the import long name and the target comes from an existing user.
Value ConflictResolutionViewController::getClashingNameStrings() const {
    platform::Dictionary names;
    if (!currentUser_) return Value(names);
    if (currentUser_->userConflictState() != 0) {
        const std::string name = currentUser_->shortNameHasConflictWithOtherShortName()
                                     ? currentUser_->shortNameForImport()
                                     : currentUser_->longNameForImport();
        names.emplace("ConflictingSourceName", name);
        names.emplace("ConflictingTargetUserName", name);
        return Value(names);
    }
    names.emplace("ConflictingSourceName", currentUser_->longNameForImport());
    // Searched from the back, so the last migratable user gives the name: with Ann and then Bob,
    // both migratable, it is Bob. With none, the target entry is missing and nameAt() reads it as
    // an empty string.
    for (auto it = existingUsers_.rbegin(); it != existingUsers_.rend(); ++it) {
        if (!platform::migration::ThisComputer::isMigratable(*it)) continue;
        names.emplace("ConflictingTargetUserName", it->fullName);
        break;
    }
    return Value(names);
}

namespace {
std::string nameAt(const Value& names, const char* key) {
    const Value* found = names.find(key);
    return found && found->stringValue() ? *found->stringValue() : std::string();
}
}  // namespace

std::string ConflictResolutionViewController::sequenceLabel() const {
    // The user on show has left the queue, so it is counted separately. With 3 users and the first
    // on show, 2 remain: 3 - (2 + 1) + 1 = 1. If Continue then drops the second as settled, the
    // third shows with none remaining: 3 - (0 + 1) + 1 = 3.
    const std::size_t position = totalConflicts_ - (remainingUsers_.size() + (currentUser_ ? 1 : 0)) + 1;
    return CustomizeStrings::formatted("CONFLICT_SEQUENCE", {std::to_string(position), std::to_string(totalConflicts_)});
}

std::string ConflictResolutionViewController::conflictDescription() const {
    const Value names = getClashingNameStrings();
    const std::string target = nameAt(names, "ConflictingTargetUserName");
    if (isClashingSourceName(nameAt(names, "ConflictingSourceName"), target))
        return CustomizeStrings::formatted("CONFLICT_EXISTING_USER_SAME_NAME", {target});
    return CustomizeStrings::localized("CONFLICT_EXISTING_USER_DIFFERENT_NAMES");
}

std::string ConflictResolutionViewController::keepMessage() const {
    const Value names = getClashingNameStrings();
    const std::string target = nameAt(names, "ConflictingTargetUserName");
    // The same test as in conflictDescription(), so the advice to rename appears together with the
    // text about equal names.
    if (isClashingSourceName(nameAt(names, "ConflictingSourceName"), target))
        return CustomizeStrings::formatted("CONFLICT_KEEP_BOTH_USERS_RENAME", {target});
    return CustomizeStrings::localized("CONFLICT_KEEP_BOTH_USERS_NO_RENAME");
}

std::string ConflictResolutionViewController::replaceUserTitle() const {
    return CustomizeStrings::formatted("CONFLICT_REPLACE_USER_TITLE",
                                       {nameAt(getClashingNameStrings(), "ConflictingTargetUserName")});
}

// The texts are derived from the current user, its import names and the queue length, so this has
// to run after those change. It ends in relayout() because new texts can change the height the
// sheet needs.
void ConflictResolutionViewController::refreshTexts() {
    if (!sequence_) return;
    sequence_->stringValue.set(sequenceLabel());
    description_->stringValue.set(conflictDescription());
    keepMessage_->stringValue.set(keepMessage());
    keepUserRadioButton_->title.set(CustomizeStrings::localized("CONFLICT_KEEP_BOTH_USERS_TITLE"));
    replaceUserRadioButton_->title.set(replaceUserTitle());
    relayout();
}

void ConflictResolutionViewController::setCurrentUser(User user) {
    // The old user's watches end first, so its later name changes do not reach fields that show
    // someone else. With a null user this is the whole effect, apart from clearing currentUser_;
    // the fields keep their text.
    shortNameWatch_.cancel();
    longNameWatch_.cancel();
    // Switched before the fields are filled: their change handlers write to currentUser_, and
    // would otherwise put the new user's name into the previous user.
    currentUser_ = std::move(user);
    if (currentUser_ && shortNameField_) {
        shortNameField_->stringValue.set(currentUser_->shortNameForImport());
        longNameField_->stringValue.set(currentUser_->longNameForImport());
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        auto follow = [weak](bool shortName) {
            return [weak, shortName](const std::string& name) {
                // The name is copied into the closure because the work may run later, when the
                // reference is no longer valid.
                onMain([weak, shortName, name] {
                    auto me = std::static_pointer_cast<ConflictResolutionViewController>(weak.lock());
                    if (!me) return;
                    auto& field = shortName ? me->shortNameField_ : me->longNameField_;
                    // Setting only a differing text stops the echo: typing changes the user, the
                    // user notifies this watch, and the field already holds that name.
                    if (field->stringValue() != name) field->stringValue.set(name);
                });
            };
        };
        shortNameWatch_ = currentUser_->shortNameForImport.observe(follow(true));
        longNameWatch_ = currentUser_->longNameForImport.observe(follow(false));
    }
}

void ConflictResolutionViewController::setAllowRename(bool allow) {
    allowRename_ = allow;
    relayout();
}

// problem_ is more than a message: while it is not empty, Continue does not move on.
void ConflictResolutionViewController::setProblem(std::string problem) {
    problem_ = std::move(problem);
    relayout();
}

void ConflictResolutionViewController::relayout() {
    // sequence_ is the first control buildSheet() creates, so null means there is no sheet yet.
    // The values are kept in members and applied once it is built.
    if (!sequence_) return;
    sequence_->hidden.set(!showSequenceField_);
    shortNameField_->hidden.set(!allowRename_);
    longNameField_->hidden.set(!allowRename_);
    problemLabel_->stringValue.set(problem_);
    problemLabel_->hidden.set(problem_.empty());
    if (fit_) fit_();
}

void ConflictResolutionViewController::changedResolution(int tag) {
    keepUserState_ = tag == kKeepTag ? 1 : 0;
    // Both radios are set here by hand, one the reverse of the other, so exactly one is on.
    keepUserRadioButton_->state.set(keepUserState_ ? ui::ControlState::On : ui::ControlState::Off);
    replaceUserRadioButton_->state.set(keepUserState_ ? ui::ControlState::Off : ui::ControlState::On);
    updateSaveDeletedUserCheckboxLabelColor();
    if (!currentUser_) return;
    currentUser_->setShouldOverwriteConflictedShortName(keepUserState_ == 0);
    // Replacing makes a rename pointless, so typed names go back to the originals and a complaint
    // about them is cleared. The name watches then bring the fields up to date.
    if (keepUserState_ == 0) {
        currentUser_->resetNamesForImport();
        setProblem({});
    }
    refreshTexts();
}

void ConflictResolutionViewController::updateSaveDeletedUserCheckboxLabelColor() {
    if (!saveDeletedUserCheckboxLabel_) return;
    const bool keeping = keepUserState_ != 0;
    saveDeletedUserCheckboxLabel_->textColor.set(
        ui::Color::system(keeping ? ui::SystemColor::TertiaryLabel : ui::SystemColor::Label));
    // The choice to keep the old home folder matters only when the existing user is replaced, so
    // the checkbox is off limits while both are kept. Its tick still follows the user's flag.
    saveDeletedUserCheckbox_->enabled.set(!keeping);
    if (currentUser_)
        saveDeletedUserCheckbox_->state.set(currentUser_->shouldPreserveConflictedHomeDirectory() ? ui::ControlState::On
                                                                                                : ui::ControlState::Off);
}

// Sets or clears the problem for one field. A long name fails when nothing but blanks is left of
// it; a short name must pass the caller's check and then the general rule for short names.
void ConflictResolutionViewController::validate(const ui::TextField& field) {
    if (&field == longNameField_.get() && trimmed(field.stringValue()).empty()) {
        setProblem(CustomizeStrings::localized("CONFLICT_INVALID_LONGNAME"));
    } else if (&field == shortNameField_.get()) {
        const std::string name = field.stringValue();
        // An empty refusal means the name is accepted, and so does a missing check. The caller's
        // refusal text takes precedence over the general message.
        const std::string refusal = shortNameCheck_ ? shortNameCheck_(name) : std::string();
        if (!refusal.empty())
            setProblem(refusal);
        else if (!platform::directory::UserRecord::isValidShortName(name))
            setProblem(CustomizeStrings::localized("CONFLICT_INVALID_SHORTNAME"));
        else
            setProblem({});
    } else {
        // A long name with at least one character that is not blank arrives here.
        setProblem({});
    }
    HXLog(fmt::format("Conflict Resolution: User edited the field, now problem is: {}", problem_));
}

void ConflictResolutionViewController::pressedContinue() {
    auto* sheet = window();
    if (!sheet) return;
    // Ending the open edit runs its validation first, as leaving the field does.
    auto* editing = sheet->firstResponder();
    if (editing == shortNameField_.get() || editing == longNameField_.get())
        validate(*static_cast<ui::TextField*>(editing));
    // Moves the focus off the field, which ends its edit. The decision is queued rather than taken
    // here, so work already waiting on the main queue, such as name updates sent by onMain(), runs
    // before it.
    sheet->makeFirstResponder(continueButton_.get());
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak] {
        auto me = std::static_pointer_cast<ConflictResolutionViewController>(weak.lock());
        // The sheet may have been cancelled since the press; dismissWindow() has then cleared the
        // current user and there is nothing to decide.
        if (!me || !me->currentUser_) return;
        const auto state = me->currentUser_->userConflictState();
        if (!me->problem_.empty()) {
            HXLog(fmt::format("ConflictResolution continue: Not moving on, conflict still exists. ({}, {})", me->problem_,
                              state));
            return;
        }
        // Overwriting counts as settled even while the conflict state is not 0, but only where the
        // caller allowed overwriting.
        if (state == 0 || (me->currentUser_->shouldOverwriteConflictedShortName() && me->allowConflictedOverwrite_)) {
            HXLog("ConflictResolution continue: Resolved. Moving to next user");
            me->logRemainingUsers();
            bool dropped = false;
            // Settling one user can free those behind it. Only the leading ones are dropped:
            // states 0, 0, 2, 0 leave 2, 0, and the last is looked at again after the next
            // Continue. The user just settled is not in the queue any more.
            while (!me->remainingUsers_.empty() && me->remainingUsers_.front()->userConflictState() == 0) {
                HXLog("ConflictResolution continue: Next user is now non-conflicting, removing from remaingUsers list");
                me->remainingUsers_.pop_front();
                dropped = true;
            }
            if (dropped) me->logRemainingUsers();
            me->nextUser();
            return;
        }
        // This message itself blocks later presses until an edit passes validate() or the person
        // chooses to replace the existing user.
        me->setProblem(CustomizeStrings::localized("CONFLICT_REASON_DEFAULT"));
        HXLog(fmt::format("ConflictResolution continue: Not moving on, conflict exists. ({}, {})", me->problem_, state));
    });
}

void ConflictResolutionViewController::pressedCancel() {
    HXLog("Conflict Resolution: User pressed Cancel");
    // Must come before dismissWindow(), which empties both the user list and the saved flags that
    // this reads.
    restoreUserState();
    // Taken out of the member before the call, so the handler runs once and may itself start a new
    // walk on this controller.
    auto completion = std::move(completionHandler_);
    completionHandler_ = nullptr;
    dismissWindow();
    if (completion) completion(true);
}

void ConflictResolutionViewController::saveRestoreState() {
    restoreState_.clear();
    if (initialUsers_.empty()) {
        HXLogFault("Conflict Resolution: No initial users list to save restore state!");
        return;
    }
    HXLog("Conflict Resolution: Saving restore state");
    // The pair holds the home folder flag first and the overwrite flag second; restoreUserState()
    // reads them in that order. Import names are not saved, because resetNamesForImport() brings
    // them back.
    for (const auto& user : initialUsers_)
        restoreState_[user->name()] = {user->shouldPreserveConflictedHomeDirectory(),
                                       user->shouldOverwriteConflictedShortName()};
}

void ConflictResolutionViewController::restoreUserState() {
    if (initialUsers_.empty()) {
        HXLogFault("Conflict Resolution: No initial users list to restore user states!");
        return;
    }
    HXLog("Conflict Resolution: Restoring user states");
    for (const auto& user : initialUsers_) {
        const auto saved = restoreState_.find(user->name());
        // A user without a saved entry gets false for both flags.
        const bool found = saved != restoreState_.end();
        user->setShouldPreserveConflictedHomeDirectory(found && saved->second.first);
        user->setShouldOverwriteConflictedShortName(found && saved->second.second);
        user->resetNamesForImport();
    }
    setProblem({});
}

void ConflictResolutionViewController::logRemainingUsers() const {
    HXLog(fmt::format("Conflict Resolution: Remaining users to resolve: {}", remainingUsers_.size()));
    for (const auto& user : remainingUsers_) HXLog(fmt::format("{} ({})", user->name(), user->userConflictState()));
}

void ConflictResolutionViewController::nextUser() {
    logRemainingUsers();
    if (remainingUsers_.empty()) {
        HXLog("Conflict Resolution: No more users.");
        // Outlives dismissWindow(), and makes the next showForConflictedUsers() reset its users
        // before it starts.
        didFinishResolvingAllConflicts_ = true;
        auto completion = std::move(completionHandler_);
        completionHandler_ = nullptr;
        dismissWindow();
        // Queued, so that on the main thread an empty list does not call back from inside
        // showForConflictedUsers(), and the sheet is already dismissed when the handler runs.
        platform::DispatchQueue::main()->async([completion] {
            if (completion) completion(false);
        });
        return;
    }
    setCurrentUser(remainingUsers_.front());
    HXLog(fmt::format("Conflict Resolution: Current User: {} | Conflict state = {}", currentUser_->name(),
                      currentUser_->userConflictState()));
    // Each user starts without overwriting; the flag is turned on below only if allowOverwrite()
    // agrees.
    currentUser_->setShouldOverwriteConflictedShortName(false);
    // Renaming is offered only while there is a conflict to rename away.
    setAllowRename(currentUser_->userConflictState() != 0);
    if (!allowRename_) setProblem({});
    // Replacing is the preset choice where it is permitted for this user; otherwise keeping both
    // is.
    if (allowOverwrite()) {
        keepUserState_ = 0;
        currentUser_->setShouldOverwriteConflictedShortName(true);
    } else {
        keepUserState_ = 1;
    }
    keepUserRadioButton_->state.set(keepUserState_ ? ui::ControlState::On : ui::ControlState::Off);
    replaceUserRadioButton_->state.set(keepUserState_ ? ui::ControlState::Off : ui::ControlState::On);
    replaceUserRadioButton_->enabled.set(allowConflictedOverwrite_);
    // Set before the checkbox update below, which copies this flag into the tick, so the old home
    // folder is preserved unless the person decides otherwise.
    currentUser_->setShouldPreserveConflictedHomeDirectory(true);
    updateSaveDeletedUserCheckboxLabelColor();
    // Must precede refreshTexts(): with 3 users still queued, the first would be numbered 3 - (3 +
    // 1) + 1 = 0.
    remainingUsers_.pop_front();
    refreshTexts();
}

// Decides whether replacing may be preset for the current user. The refusals come first: the
// caller's general ban, then a standard user who clashes with an administrator. What is left
// depends on whether the short names clash directly.
bool ConflictResolutionViewController::allowOverwrite() const {
    if (!currentUser_) return false;
    if (!allowConflictedOverwrite_) {
        HXLog("Conflict Resolution: - Does not allow overwrite for any user -");
        return false;
    }
    // std::find compares the user handles, not names, so nonAdmins_ must refer to the same user
    // objects as the main list.
    const bool standard = std::find(nonAdmins_.begin(), nonAdmins_.end(), currentUser_) != nonAdmins_.end();
    if (standard && currentUser_->isConflictingWithAnAdmin()) {
        HXLog("Conflict Resolution: - Does not allow overwrite for this standard user who conflicts with an admin -");
        return false;
    }
    if (currentUser_->allowOverwriteOfConflictedShortName()) {
        HXLog("Conflict Resolution: - Allow overwrite - direct shortName conflict");
        return true;
    }
    // The rule asks for a direct overwrite as well, just found refused: an
    // indirect clash never lets the incoming account replace the existing one.
    HXLog(fmt::format("Conflict Resolution: - {} overwrite - indirect shortName conflict [{}] | conflict state [{}]",
                      "Does not allow", currentUser_->shortNameHasConflictWithOtherShortName() ? 1 : 0,
                      currentUser_->userConflictState()));
    return false;
}

void ConflictResolutionViewController::dismissWindow() {
    HXLog("Conflict Resolution: Dismissed window");
    // The sheet may never have been shown, as when the list was empty from the start.
    if (isShown(*this)) endSheet();
    // Also ends the name watches on the last user. The completion handler is not touched here:
    // both callers have already taken it out.
    setCurrentUser(nullptr);
    remainingUsers_.clear();
    sheetWindow_ = nullptr;
    initialUsers_.clear();
    restoreState_.clear();
}
