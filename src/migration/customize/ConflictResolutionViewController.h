#pragma once
// The sheet that settles incoming users whose names clash with accounts of
// this computer, one user at a time in the order given. For each, the person
// keeps both accounts (renaming the incoming one where the names clash) or
// lets the incoming account replace the existing one, optionally keeping the
// replaced account's home folder. Choices go into the users' objects as they
// are made; Cancel puts every user back as it was when the sheet opened.
//
//   sheet->showForConflictedUsers(users, nonAdmins, allowOverwrite, window,
//                                 [](bool cancelled) { ... });
//
// The completion runs once per walk: NO (in a later main-queue step, after
// the sheet ended) when every user is settled, YES on Cancel. The page holds
// one controller and reuses it. Main thread only; make it with make_shared.

#include "app/panes/PelwickSheetController.h"
#include "platform/foundation/Value.h"
#include "platform/migration/IncomingUser.h"
#include "platform/ui/Subscription.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class TextField;
class Window;
}  // namespace platform::ui

class ConflictResolutionViewController : public PelwickSheetController {
public:
    using User = std::shared_ptr<platform::migration::IncomingUser>;
    using Completion = std::function<void(bool cancelled)>;
    // Why a proposed short name cannot be used (empty: it can), from the
    // platform's account administration.
    using ShortNameCheck = std::function<std::string(const std::string&)>;

    static constexpr const char* kInterfaceName = "ConflictResolutionView";
    static constexpr const char* kSequenceLabel = "Conflict Sequence";
    static constexpr const char* kDescriptionLabel = "Conflict Description";
    static constexpr const char* kKeepRadio = "Keep Both Users";
    static constexpr const char* kReplaceRadio = "Replace User";
    static constexpr const char* kKeepMessageLabel = "Conflict Keep Message";
    static constexpr const char* kSaveHomeCheckbox = "Keep Home Folder";
    static constexpr const char* kShortNameField = "Conflict Short Name";
    static constexpr const char* kLongNameField = "Conflict Full Name";
    static constexpr const char* kProblemLabel = "Conflict Problem";
    static constexpr const char* kContinueButton = "Conflict Continue";
    static constexpr const char* kCancelButton = "Conflict Cancel";

    // `existingUsers`: this computer's migratable accounts (the clashing
    // name of a user whose clash is gone is the last one's full name).
    explicit ConflictResolutionViewController(std::vector<platform::directory::UserRecord> existingUsers = {},
                                              ShortNameCheck shortNameCheck = {});
    ~ConflictResolutionViewController() override;

    void showForConflictedUsers(std::vector<User> users, std::vector<User> nonAdmins, bool allowConflictedOverwrite,
                                platform::ui::Window& overWindow, Completion completion);

    bool allowRename() const { return allowRename_; }
    bool showSequenceField() const { return showSequenceField_; }
    bool didFinishResolvingAllConflicts() const { return didFinishResolvingAllConflicts_; }
    const User& currentUser() const { return currentUser_; }
    const std::string& problem() const { return problem_; }
    std::uint64_t keepUserState() const { return keepUserState_; }
    std::size_t totalConflicts() const { return totalConflicts_; }

    // Texts bound by the sheet.
    platform::Value getClashingNameStrings() const;
    std::string sequenceLabel() const;
    std::string conflictDescription() const;
    std::string keepMessage() const;
    std::string replaceUserTitle() const;
    static bool isClashingSourceName(const std::string& source, const std::string& target) { return source == target; }

    void changedResolution(int tag);
    void pressedContinue();
    void pressedCancel();
    // Whether replacing is offered for the current user.
    bool allowOverwrite() const;

    static std::shared_ptr<platform::ui::Window> buildWindow(platform::ui::WindowController& owner);

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;

private:
    std::shared_ptr<platform::ui::Window> buildSheet();
    void saveRestoreState();
    void restoreUserState();
    void nextUser();
    void logRemainingUsers() const;
    void dismissWindow();
    void validate(const platform::ui::TextField& field);
    void setProblem(std::string problem);
    void setCurrentUser(User user);
    void setAllowRename(bool allow);
    void updateSaveDeletedUserCheckboxLabelColor();
    void refreshTexts();
    void relayout();

    std::vector<platform::directory::UserRecord> existingUsers_;
    ShortNameCheck shortNameCheck_;
    bool allowRename_ = false;
    bool showSequenceField_ = false;
    bool allowConflictedOverwrite_ = false;
    bool didFinishResolvingAllConflicts_ = false;
    User currentUser_;
    std::string problem_;
    std::uint64_t keepUserState_ = 1;
    std::deque<User> remainingUsers_;
    std::vector<User> initialUsers_;
    std::vector<User> nonAdmins_;
    Completion completionHandler_;
    platform::ui::Window* sheetWindow_ = nullptr;
    std::size_t totalConflicts_ = 0;
    std::map<std::string, std::pair<bool, bool>> restoreState_;  // preserve home, overwrite

    std::shared_ptr<platform::ui::TextField> sequence_;
    std::shared_ptr<platform::ui::TextField> description_;
    std::shared_ptr<platform::ui::Button> replaceUserRadioButton_;
    std::shared_ptr<platform::ui::Button> keepUserRadioButton_;
    std::shared_ptr<platform::ui::TextField> keepMessage_;
    std::shared_ptr<platform::ui::Button> saveDeletedUserCheckbox_;
    std::shared_ptr<platform::ui::TextField> saveDeletedUserCheckboxLabel_;
    std::shared_ptr<platform::ui::TextField> shortNameField_;
    std::shared_ptr<platform::ui::TextField> longNameField_;
    std::shared_ptr<platform::ui::TextField> problemLabel_;
    std::shared_ptr<platform::ui::Button> continueButton_;
    std::function<void()> fit_;
    std::vector<platform::ui::Subscription> fieldWatches_;
    platform::ui::Subscription shortNameWatch_;
    platform::ui::Subscription longNameWatch_;
};
