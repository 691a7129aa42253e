/*
 * Decides what the customization page shows and when Continue is available. The view mode is never
 * stored: it is derived from customizationIsReady and collectingPasswords_, and both Continue and
 * the controls follow from it. The selected users of the tree are sorted into administrators, who
 * each need a password, and standard users, who share the generated one. Code that changes this
 * state therefore does so first, then calls updateAcceptActionAvailable and refreshView. The tree,
 * the sizing and the client may all be null before set-up, and the methods here allow for that.
 */
#include "migration/customize/MigrationCustomizeViewController.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/ManagedMigrationConfigurationProtocol.h"
#include "migration/customize/CustomizeStrings.h"
#include "migration/customize/FDEManagementViewController.h"
#include "migration/customize/MigrationCustomizeEditViewController.h"
#include "migration/customize/SizeTransformer.h"
#include "platform/directory/PasswordAssistant.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/Alert.h"

#include <fmt/format.h>

using namespace platform;
using platform::migration::CustomizationNode;

namespace {

constexpr const char* kPasswords = "-[MigrationCustomizeViewController setupPasswordCollection]";

// A count written with its thousands grouped.
std::string grouped(std::int64_t count) {
    std::string digits = std::to_string(count < 0 ? -count : count);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Puts a comma before a digit when the digits left are a multiple of three: in 1234567
        // that happens with 6 and with 3 left, giving 1,234,567. The test i > 0 keeps 123456 from
        // starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return count < 0 ? "-" + out : out;
}

// An unknown size goes to the transformer as an empty Value, so the transformer chooses the
// wording; if it returns no string, the text is empty.
std::string sizeText(const std::optional<std::int64_t>& bytes) {
    SizeTransformer transformer(SizeTransformer::kNoPrefix);
    const Value value = transformer.transformedValue(bytes ? Value(*bytes) : Value());
    return value.stringValue() ? *value.stringValue() : std::string();
}

}  // namespace

// The only way to create the page: Token is private, though the constructor has to be public for
// make_shared. Shared ownership is required because callbacks reach the page through
// weak_from_this.
std::shared_ptr<MigrationCustomizeViewController> MigrationCustomizeViewController::initWithSpinnerHandler(
    SpinnerHandler spinnerHandler, std::shared_ptr<ManagedMigrationConfigurationProtocol> managedMigrationConfig,
    Handler connectionErrorHandler, MigrationCustomizeServices services) {
    SizeTransformer::registerNamedTransformers();
    return std::make_shared<MigrationCustomizeViewController>(Token{}, std::move(spinnerHandler),
                                                              std::move(managedMigrationConfig),
                                                              std::move(connectionErrorHandler), std::move(services));
}

// The password sheet takes its policy from services_, since the parameter has been moved from by
// then. This relies on services_ being declared before passwordSheet_ in the class, as members are
// initialised in declaration order.
MigrationCustomizeViewController::MigrationCustomizeViewController(
    Token, SpinnerHandler spinnerHandler, std::shared_ptr<ManagedMigrationConfigurationProtocol> managedMigrationConfig,
    Handler connectionErrorHandler, MigrationCustomizeServices services)
    : spinnerHandler_(std::move(spinnerHandler)),
      managedMigrationConfig_(std::move(managedMigrationConfig)),
      connectionErrorHandler_(std::move(connectionErrorHandler)),
      services_(std::move(services)),
      editSheet_(std::make_shared<MigrationCustomizeEditViewController>()),
      passwordSheet_(std::make_shared<MigrationCustomizePasswordCollectWindowController>(services_.passwordPolicy)) {}

// The tree's subscriptions are dropped by hand because treeWatches_ is declared before the lists
// and controls; left to the automatic order, it would be destroyed after them.
MigrationCustomizeViewController::~MigrationCustomizeViewController() {
    ++generation_;
    stopWaitingForConnection();
    treeWatches_.clear();
}

// No configuration counts as unmanaged. A true result also guarantees that managedMigrationConfig_
// is not null, which setupPasswordCollection relies on.
bool MigrationCustomizeViewController::isManaged() const {
    return managedMigrationConfig_ && managedMigrationConfig_->isManaged();
}

// Preparing wins over everything: while the tree is not ready, the password view stays hidden even
// if collectingPasswords_ is true.
int MigrationCustomizeViewController::viewModeTabIndex() const {
    if (!customizationIsReady()) return kViewModePreparing;
    if (collectingPasswords_) return kViewModePasswords;
    return kViewModeFullList;
}

std::shared_ptr<migration::CustomizationTree> MigrationCustomizeViewController::customizeTree() const {
    return customizeTree_;
}
std::shared_ptr<migration::CustomizationSizing> MigrationCustomizeViewController::sizing() const { return sizing_; }
std::shared_ptr<migration::CustomizationClient> MigrationCustomizeViewController::customizeClient() const {
    return customizeClient_;
}
std::optional<std::string> MigrationCustomizeViewController::targetOverride() const { return targetOverride_; }

// --- Appearing

void MigrationCustomizeViewController::viewDidAppear() {
    // The flags are set first because later steps depend on them: refreshView can pass a status to
    // the spinner only when updates are allowed, and focusList needs visible_. Clearing
    // collectingPasswords_ makes the page open on the list, not on the passwords.
    visible_ = true;
    allowLowerLeftTextUpdates_ = true;
    collectingPasswords_ = false;
    if (windowsUsersNeedLoginToTransfer_) showWindowsUserRelogSheet();
    presentReconnectAlert();
    generateStandardUserPassword();
    updateAcceptActionAvailable();
    refreshView();
    focusList();
}

void MigrationCustomizeViewController::viewWillDisappear() {
    visible_ = false;
    allowLowerLeftTextUpdates_ = false;
    // Calls the handler directly to clear the status text, since
    // updateLowerLeftTextIfNeededWithMessage refuses once updates are off.
    if (spinnerHandler_) spinnerHandler_(std::nullopt, false);
}

void MigrationCustomizeViewController::generateStandardUserPassword() {
    // Once the reminder has shown a password, that one is submitted: a new
    // suggestion would give the standard users a password nobody saw.
    if (reminderShown_) return;
    // A suggestPassword service replaces the password assistant entirely: if it returns nothing,
    // the assistant is not asked. With no suggestion or an empty one, the earlier generated
    // password stays.
    std::optional<Secret> suggestion;
    if (services_.suggestPassword)
        suggestion = services_.suggestPassword();
    else if (auto suggestions = directory::PasswordAssistant::suggestedPasswords(12); !suggestions.empty())
        suggestion = suggestions.front();
    if (suggestion && !suggestion->empty()) generatedStandardUserPassword_ = std::move(*suggestion);
}

// --- Space and summary

bool MigrationCustomizeViewController::sufficientSpaceToMigrate() const {
    // An unknown amount counts as enough, so the page does not report a shortage before sizing has
    // produced a figure. Zero already counts as too little; one free byte is enough.
    auto free = sizing_ ? sizing_->freeSpace() : std::nullopt;
    if (!free) return true;
    if (*free <= 0) {
        HXLOGF_AT("-[MigrationCustomizeViewController sufficientSpaceToMigrate]",
                  "Customization: Error: Insufficient space = {}", *free);
        return false;
    }
    return true;
}

void MigrationCustomizeViewController::updateLowerLeftTextIfNeededWithMessage(std::optional<std::string> message,
                                                                               bool show) {
    // Messages pass only between viewDidAppear and viewWillDisappear, so a late refresh cannot
    // write over the text of another pane.
    if (!allowLowerLeftTextUpdates_ || !spinnerHandler_) return;
    spinnerHandler_(std::move(message), show);
}

std::string MigrationCustomizeViewController::spaceSummaryTextAdvanced() {
    // The cases are tried in order: files still being located, too little space, sizing finished,
    // sizing under way. Each also sets or clears the host's spinner text, so a call has an effect
    // beyond its return value.
    if (auto pathing = customizeClient_ ? customizeClient_->pathingProgressMessage() : std::nullopt) {
        updateLowerLeftTextIfNeededWithMessage(*pathing, true);
        return summarySpaceStringWithLocID("FILES_PREPARE_FINDING_SYS_DOCS");
    }
    if (!sufficientSpaceToMigrate()) {
        updateLowerLeftTextIfNeededWithMessage(std::nullopt, false);
        return summarySpaceStringWithLocID("USER_CHOICE_NOSPACE_ADVANCED");
    }
    // Finished means that no selected item is still being sized and that both figures are known;
    // if either is absent, the page goes on reporting progress.
    if (sizing_ && !sizing_->selectedItemsStillSizing() && sizing_->totalSize() && sizing_->freeSpace()) {
        updateLowerLeftTextIfNeededWithMessage(std::nullopt, false);
        return summarySpaceStringWithLocID("USER_CHOICE_SPACE_ADVANCED_SUMMARY");
    }
    const std::int64_t files = sizing_ ? sizing_->filesProcessed() : 0;
    // The count appears from two files on: 0 or 1 shows the calculating text, 1234 is shown as
    // 1,234.
    const std::string status = files >= 2 ? CustomizeStrings::formatted("ITEMS_FOUND", {grouped(files)})
                                          : CustomizeStrings::localized("CALCULATING");
    updateLowerLeftTextIfNeededWithMessage(status, true);
    return summarySpaceStringWithLocID("FILES_PREPARE_FINDING_SYS_DOCS");
}

std::string MigrationCustomizeViewController::summarySpaceStringWithLocID(const std::string& key) const {
    // Every key gets the same two arguments in the same order, total size and then free space, so
    // the localized texts must keep to that order.
    std::string text = CustomizeStrings::formatted(key, {sizeText(sizing_ ? sizing_->totalSize() : std::nullopt),
                                                         sizeText(sizing_ ? sizing_->freeSpace() : std::nullopt)});
    // A pending system update's need follows the summary directly.
    if (auto bytes = services_.deferredUpdateRequiredDiskSpace ? services_.deferredUpdateRequiredDiskSpace() : std::nullopt)
        text += CustomizeStrings::formatted("DEFERRED_MANDATORY_UPDATE_SPACE_REQUIRED_MIGRATION", {sizeText(*bytes)});
    return text;
}

std::string MigrationCustomizeViewController::descriptiveNetSpace() const {
    // Without a sizing object the page counts as still sizing, which selects the wording for a
    // provisional amount.
    const bool sizing = !sizing_ || sizing_->selectedItemsStillSizing();
    SizeTransformer transformer(sizing ? SizeTransformer::kRemainingSpaceSoFar : SizeTransformer::kRemainingSpace);
    auto free = sizing_ ? sizing_->freeSpace() : std::nullopt;
    const Value value = transformer.transformedValue(free ? Value(*free) : Value());
    return value.stringValue() ? *value.stringValue() : std::string();
}

std::string MigrationCustomizeViewController::descriptiveTotalSize() const {
    // While sizing runs, the transformer gets -1 instead of the partial total, so a figure such as
    // 5000 bytes counted so far is not presented as the result. Once sizing is done, a missing
    // total is passed as an empty Value.
    const bool sizing = !sizing_ || sizing_->selectedItemsStillSizing();
    SizeTransformer transformer(SizeTransformer::kSelectedItems);
    auto total = sizing_ ? sizing_->totalSize() : std::nullopt;
    const Value value =
        transformer.transformedValue(sizing ? Value(std::int64_t{-1}) : (total ? Value(*total) : Value()));
    return value.stringValue() ? *value.stringValue() : std::string();
}

// --- Users

namespace {

// The test for a user node comes first in every predicate below, so representedUser is only read
// on nodes that stand for a user.
bool isSelectedUser(const CustomizationNode& node) { return node.isUserNode() && node.userSelected(); }

// Reads representedUser without a check, so it may be called only after isIncoming has accepted
// the node. A user marked for promotion counts as an administrator already.
bool isAdminOrPromoted(const CustomizationNode& node) {
    return node.representedUser()->isAdministrator() || node.representedUser()->shouldBePromoted();
}

// A sharing-only account: its home is a device path.
bool isSharingOnly(const CustomizationNode& node) {
    // Searching backwards from position 0 can match only at the start: /dev/null is accepted,
    // /Users/dev/ is not.
    return node.representedUser()->relativeHomeDir().rfind("/dev/", 0) == 0;
}

bool isIncoming(const CustomizationNode& node) { return isSelectedUser(node) && !isSharingOnly(node); }
// This predicate and the next split the incoming users without overlap: each one lands in exactly
// one password list, and promotion moves a user from the second to the first.
bool isAdminPassword(const CustomizationNode& node) { return isIncoming(node) && isAdminOrPromoted(node); }
bool isStandardPassword(const CustomizationNode& node) { return isIncoming(node) && !isAdminOrPromoted(node); }

}  // namespace

// Returns the matching users in the tree's order, or none before there is a tree. The pointers are
// shared with the tree, so a password or promotion set on a result applies to the tree's own user.
// The predicate must reject nodes that are not users.
std::vector<MigrationCustomizeViewController::User> MigrationCustomizeViewController::usersMatching(
    bool (*predicate)(const CustomizationNode&)) const {
    std::vector<User> users;
    if (!customizeTree_) return users;
    for (const auto& node : customizeTree_->userNodes())
        if (predicate(*node)) users.push_back(node->representedUser());
    return users;
}

// Worked out from the current selection rather than from standardUserPasswordList_, so it does not
// depend on setupPasswordCollection having run.
std::vector<std::string> MigrationCustomizeViewController::getStandardUserNamesWeAreMigrating() const {
    std::vector<std::string> names;
    for (const auto& user : usersMatching(&isStandardPassword)) names.push_back(user->displayName());
    return names;
}

bool MigrationCustomizeViewController::hasAtleastOneSecureTokenHoldingAdmin() const {
    const bool found =
        thisComputer_ && thisComputer_->isDiskBased() && !thisComputer_->secureTokenAdministrators().empty();
    HXLOGF_AT("-[MigrationCustomizeViewController hasAtleastOneSecureTokenHoldingAdmin]", "AdminsWithST: {}",
              found ? "Yes" : "No");
    return found;
}

// --- The password view

bool MigrationCustomizeViewController::setupPasswordCollection() {
    HXLOG_AT(kPasswords, "Password collection: Setting passwords for incoming users from Source");
    adminUserPasswordList_ = usersMatching(&isAdminPassword);
    standardUserPasswordList_ = usersMatching(&isStandardPassword);
    const std::size_t admins = adminUserPasswordList_.size();
    const std::size_t standards = standardUserPasswordList_.size();
    if (isManaged()) {
        // The configured password is used only when exactly one user is coming; one administrator
        // and one standard user make 2, and the person is asked instead. The sum of 1 also
        // guarantees that the list read by front() is not empty.
        if (admins + standards == 1) {
            const bool standard = standards == 1;
            User user = standard ? standardUserPasswordList_.front() : adminUserPasswordList_.front();
            HXLOGF_AT(kPasswords, "Password collection: Selected {} user for managed migration password auto-set",
                      standard ? "standard" : "admin");
            auto password = managedMigrationConfig_->password();
            if (user && password && !password->empty()) {
                user->setClearPassword(*password);
                HXLOGF_AT(kPasswords, "Password collection: Auto set password for incoming user: {} [{}] in managed migration flow",
                          user->name(), user->uid());
                collectingPasswords_ = false;
                didSetManagedMigrationUserPassword_ = true;
                return false;
            }
            HXLOG_FAULT_AT(kPasswords, "Password collection: The managed migration has no password for its user, "
                                       "falling back to requesting user to set passwords");
        } else {
            HXLOGF_FAULT_AT(kPasswords,
                            "Password collection: Failed to auto set password for incoming user in managed migration "
                            "flow due to incoming user count: admin={}, standard={}, falling back to requesting user "
                            "to set passwords",
                            admins, standards);
            if (admins + standards == 0) return collectingPasswords_;
        }
    } else if (admins + standards == 0) {
        return collectingPasswords_;
    }
    adminUserInstructions_ = CustomizeStrings::localized("PASSWORDCOLLECT_ADMINUSERS_INSTRUCTIONS");
    // With administrators coming, one of them will hold the token; else this computer's.
    setStandardUserPasswordInstructionsWithExistingTokenAdmin(admins > 0 || existingTokenAdmin_);
    // Set before the two calls below, because both read the view mode, which depends on it.
    collectingPasswords_ = true;
    updateAcceptActionAvailable();
    refreshView();
    return true;
}

void MigrationCustomizeViewController::setStandardUserPasswordInstructionsWithExistingTokenAdmin(bool existing) {
    // The first text includes the revealed password, so standardUserInstructions_ must be kept out
    // of the log like the Secret itself. The other text is used when no administrator is coming
    // and this computer has no token holder, and shows no password.
    if (existing)
        standardUserInstructions_ = CustomizeStrings::formatted("PASSWORDCOLLECT_STANDARDUSERS_INSTRUCTIONS",
                                                                {std::string(generatedStandardUserPassword_.reveal())});
    else
        standardUserInstructions_ = CustomizeStrings::localized("PASSWORDCOLLECT_ONLYSTANDARDUSERS_INSTRUCTIONS");
}

// Returns to the list without clearing the password lists or the passwords already entered; the
// next setupPasswordCollection builds the lists again from the selection.
bool MigrationCustomizeViewController::pressedBackButton() {
    collectingPasswords_ = false;
    updateAcceptActionAvailable();
    refreshView();
    return false;
}

void MigrationCustomizeViewController::pressedPasswordButton(const User& sender) {
    auto* shownOn = window();
    if (!sender || !shownOn) return;
    std::weak_ptr<MigrationCustomizeViewController> weak = weak_from_this();
    // The sheet belongs to the page and holds this callback, hence the weak pointer. Continue is
    // recomputed afterwards because the password just collected may have been the last one needed.
    passwordSheet_->collectPasswordForUser(sender, *shownOn, [weak] {
        if (auto self = weak.lock()) {
            self->updateAcceptActionAvailable();
            self->refreshView();
        }
    });
}

void MigrationCustomizeViewController::pressedPromoteToAdminButton(const User& sender) {
    if (!sender) return;
    // Marked before the lists are rebuilt, so the user moves to the administrators and now needs a
    // password of their own; Continue stays off until it is entered. It is recomputed once more
    // below because setupPasswordCollection can return early without doing so.
    sender->setShouldBePromoted(true);
    setupPasswordCollection();
    updateAcceptActionAvailable();
}

void MigrationCustomizeViewController::pressedEdit(const Node& sender) {
    auto* shownOn = window();
    if (!sender || !shownOn) return;
    editSheet_->showForTreeNode(sender, *shownOn);
}

// --- Continue availability

void MigrationCustomizeViewController::updateAcceptActionAvailable() {
    // Works out Continue from scratch for the current view mode, so it must be called after every
    // change to the selection, the passwords or the mode.
    bool available = false;
    switch (viewModeTabIndex()) {
        case kViewModePreparing:
            available = false;
            break;
        case kViewModePasswords: {
            available = true;
            for (const auto& user : adminUserPasswordList_)
                if (user->clearPassword().empty()) available = false;
            // With no administrators the loop above finds nothing missing, so this line decides:
            // standard users alone may continue only if this computer already has a token-holding
            // administrator.
            if (available) available = !adminUserPasswordList_.empty() || existingTokenAdmin_;
            break;
        }
        default: {
            // An empty request cannot be submitted: something must be selected.
            const bool anySelected = !usersMatching(&isSelectedUser).empty();
            if (!anySelected) {
                available = false;
            } else if (sufficientSpaceToMigrate()) {
                available = true;
            } else {
                // When space is short, one selected user who keeps a conflicting home directory is
                // enough to allow Continue.
                for (const auto& user : usersMatching(&isSelectedUser))
                    if (user->shouldPreserveConflictedHomeDirectory()) available = true;
            }
            break;
        }
    }
    // Set once at the end, so observers see only the final answer and no value from halfway
    // through the checks.
    acceptActionAvailable.set(available);
}
