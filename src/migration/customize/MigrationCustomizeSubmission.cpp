// The customization page's Continue: the password step, the chain of the
// reminder, conflict and disk-encryption sheets, and the submission of the
// request; and its alerts (reconnecting, Windows users who must log in).

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/ManagedMigrationConfigurationProtocol.h"
#include "migration/customize/ConflictResolutionViewController.h"
#include "migration/customize/CustomizeStrings.h"
#include "migration/customize/FDEManagementViewController.h"
#include "migration/customize/MigrationCustomizeViewController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/migration/MigrationStates.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"

#include <fmt/format.h>

using namespace platform;
using platform::migration::CustomizationNode;
using platform::migration::CustomizationRequest;
using platform::migration::MigrationRequestType;

namespace {

constexpr const char* kSelect = "-[MigrationCustomizeViewController pressedSelectButton:]";
constexpr const char* kSubmit = "-[MigrationCustomizeViewController submitRequestWithPassword:]";
// The response that counts as a press of an alert's first button. A sheet ended from code with 0
// therefore does not count as a press.
constexpr long kFirstButton = 1000;

// "A", "A and B", "A, B and C".
std::string joinedNames(const std::vector<std::string>& names) {
    // The joining word comes from the localized strings, so the result follows the user's
    // language.
    const std::string conjunction = CustomizeStrings::localized("LIST_AND");
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Separators go in front of a name. With three names, i = 1 adds ", " and i = 2, the last,
        // adds the joining word; a single name gets neither.
        if (i > 0) out += i + 1 == names.size() ? " " + conjunction + " " : ", ";
        out += names[i];
    }
    return out;
}

// Picks the request type by the first test that matches, so the order matters. A source flagged
// both "Backup" and "Network" is FromBackup because that test comes first, and a source that
// matches nothing is FromDisk.
std::int64_t requestTypeFor(const Value& system) {
    auto flag = [&system](const char* key) {
        const Value* value = system.find(key);
        return value && value->truthValue();
    };
    const Value* kind = system.find("Kind");
    const std::int64_t type = kind && kind->integerValue() ? *kind->integerValue() : 0;
    if (type == MigrationCustomizeViewController::kKindWindows || flag("Windows"))
        return static_cast<std::int64_t>(MigrationRequestType::FromWindows);
    if (flag("Backup")) return static_cast<std::int64_t>(MigrationRequestType::FromBackup);
    if (flag("Network") || type == MigrationCustomizeViewController::kKindNetworkKivo)
        return static_cast<std::int64_t>(MigrationRequestType::FromComputer);
    return static_cast<std::int64_t>(MigrationRequestType::FromDisk);
}

// Logs a node and then its children, depth first. A negative size is logged as not yet sized, and
// "local" is the size of a leaf but 0 for a node with children. Indentation starts at depth 2, so
// the root and its direct children stand at the margin.
void dumpNode(const CustomizationNode& node, int depth) {
    const std::int64_t size = node.size();
    HXLOGF_AT("-[MigrationCustomizeViewController dumpNodeSpaceCalculationsForDebugging:depth:]",
              "{}{} selected {} sized {} size {} local {}", depth > 1 ? "    Child " : "", node.name(),
              node.userSelected() ? "Yes" : "No", size >= 0 ? "Yes" : "No", size, node.isLeaf() ? size : 0);
    for (const auto& child : node.children()) dumpNode(*child, depth + 1);
}

}  // namespace

// --- Continue

bool MigrationCustomizeViewController::pressedSelectButton() {
    // Answers whether the page may be left now. The first press usually starts the chain of
    // password step, reminder, conflict sheet and encryption sheet, and returns false; the end of
    // the chain sets requestReadyToBeSubmitted_ and calls the completion handler, and a later
    // press then returns true.
    if (didSetManagedMigrationUserPassword_) {
        HXLOG_AT(kSelect, "pressedSelectButton: already set password for incoming managed migration user");
    } else if (!collectingPasswords_ && setupPasswordCollection()) {
        HXLOG_AT(kSelect, "pressedSelectButton: returning [0]");
        return false;
    }
    // Copied before the chain runs. If no sheet is needed, the request is submitted within this
    // very call, yet the press still returns false and the completion handler is what reports the
    // finish.
    const bool ready = requestReadyToBeSubmitted_;
    HXLOGF_AT(kSelect, "pressedSelectButton: requestReadyToBeSubmitted [{}]", ready ? "YES" : "NO");
    if (!ready) {
        const auto names = getStandardUserNamesWeAreMigrating();
        // The reminder shows a generated password, so it is left out when there are no standard
        // users or when a managed user's password has been set.
        if (!names.empty() && !didSetManagedMigrationUserPassword_) {
            remindToNoteDownPasswordForStandardUsers(names);
        } else {
            HXLOGF_AT(kSelect,
                      "Alert_Skipped: Reminder to note down Standard users' passwords (standardUserCount={}, "
                      "didSetManagedMigrationUserPassword={})",
                      names.size(), didSetManagedMigrationUserPassword_ ? "YES" : "NO");
            proceedToConflictResolution();
        }
    }
    // When the services can answer directly, that answer decides alone. Otherwise an update is
    // taken to exist if its required disk space is known.
    const bool deferredUpdate = services_.hasDeferredMandatoryUpdate ? services_.hasDeferredMandatoryUpdate()
                                : services_.deferredUpdateRequiredDiskSpace &&
                                      services_.deferredUpdateRequiredDiskSpace().has_value();
    // The list must not be empty, since front() on an empty vector is undefined. The first
    // administrator's credentials are the ones handed on.
    if (services_.setMigrationAdminCredentials && deferredUpdate && !adminUserPasswordList_.empty()) {
        const auto& admin = adminUserPasswordList_.front();
        services_.setMigrationAdminCredentials(admin->name(), admin->clearPassword());
    }
    HXLOGF_AT(kSelect, "pressedSelectButton: allowToProceed [{}]", ready ? "YES" : "NO");
    return ready;
}

void MigrationCustomizeViewController::remindToNoteDownPasswordForStandardUsers(const std::vector<std::string>& names) {
    auto* shownOn = window();
    // With no window there is nothing to attach a sheet to, so the chain moves on and Continue
    // does not get stuck.
    if (!shownOn) return proceedToConflictResolution();
    HXLOG_AT("-[MigrationCustomizeViewController remindToNoteDownPasswordForStandardUsers:]",
             "Alert_Displayed: Reminder to note down Standard users' passwords");
    auto alert = std::make_shared<ui::Alert>();
    alert->setAlertStyle(ui::AlertStyle::Informational);
    // Shows the same password that submitRequestWithPassword() later gives to the standard users.
    alert->setMessageText(CustomizeStrings::formatted("PASSWORDCOLLECT_STANDARDUSERS_INSTRUCTIONS_CUSTOM",
                                                      {std::string(generatedStandardUserPassword_.reveal())}));
    alert->setInformativeText(
        CustomizeStrings::formatted("PASSWORDCOLLECT_STANDARDUSERS_REMINDER_DESCRIPTION", {joinedNames(names)}));
    alert->addButton(CustomizeStrings::localized("CONTINUE_BUTTON"));
    // From here on this password is the one the standard users get.
    reminderShown_ = true;
    // Keeps the alert alive while its sheet is up; the callback lets it go.
    shownAlert_ = alert;
    std::weak_ptr<MigrationCustomizeViewController> weak = weak_from_this();
    alert->beginSheetModal(*shownOn, [weak](long response) {
        auto self = weak.lock();
        if (!self) return;
        self->shownAlert_.reset();
        // A sheet that ends in some other way stops the chain here, and the request stays
        // unsubmitted.
        if (response != kFirstButton) return;
        HXLOG_AT("-[MigrationCustomizeViewController remindToNoteDownPasswordForStandardUsers:]",
                 "Alert_Dismissed: Reminder to note down Standard users' passwords");
        self->proceedToConflictResolution();
    });
}

// Collects the selected users, decides which of them need the conflict sheet, and moves on to the
// encryption step. Each way out leads there except a cancelled sheet.
void MigrationCustomizeViewController::proceedToConflictResolution() {
    constexpr const char* kWhere = "-[MigrationCustomizeViewController proceedToConflictResolution]";
    HXLOG_AT(kWhere, "Customization View: Proceeding to Conflict resolution");
    if (isManaged()) {
        HXLOG_AT(kWhere, "Customization View: Skipping conflict resolution as we are in a managed migration flow");
        return showDravikManagementIfNeeded();
    }
    std::vector<User> selected;
    std::vector<User> nonAdmins;
    if (customizeTree_)
        for (const auto& node : customizeTree_->userNodes()) {
            if (!node->userSelected()) continue;
            selected.push_back(node->representedUser());
            const auto& user = node->representedUser();
            // Users who are neither administrators nor due to be promoted are listed separately,
            // because both the one-to-one test and the sheet need them.
            if (!user->isAdministrator() && !user->shouldBePromoted()) nonAdmins.push_back(user);
        }
    const std::size_t localUsers = thisComputer_ ? thisComputer_->migratableUsers().size() : 0;
    // A conflict needs an incoming user and a local one, so with either side empty there is
    // nothing to resolve.
    if (selected.empty() || localUsers == 0 || !conflictSheet_) return showDravikManagementIfNeeded();
    std::vector<User> toShow;
    const bool windows = customizeClient_ && customizeClient_->systemType() == kKindWindows;
    // The one-to-one case is a single incoming administrator, or one due to be promoted, meeting a
    // single local user, from a source that is not Windows. The sheet is then shown even without a
    // conflict. With two users selected, the conflict states below decide instead.
    if (!windows && selected.size() == 1 && localUsers == 1 && nonAdmins.empty()) {
        if (sizing_) sizing_->setOneToOne(true);
        toShow = selected;
    } else {
        for (const auto& user : selected)
            if (user->userConflictState() != 0) toShow.push_back(user);
        // With no conflicts but too little space, the sheet is offered for users whose conflicted
        // home would be preserved.
        if (toShow.empty() && !sufficientSpaceToMigrate())
            for (const auto& user : selected)
                if (user->shouldPreserveConflictedHomeDirectory()) toShow.push_back(user);
    }
    auto* shownOn = window();
    if (toShow.empty() || !shownOn) return showDravikManagementIfNeeded();
    std::weak_ptr<MigrationCustomizeViewController> weak = weak_from_this();
    conflictSheet_->showForConflictedUsers(toShow, nonAdmins, hasAtleastOneSecureTokenHoldingAdmin(), *shownOn,
                                           [weak](bool cancelled) {
                                               auto self = weak.lock();
                                               // Cancelling leaves requestReadyToBeSubmitted_ as it
                                               // was, so the next press of Continue goes through
                                               // the steps again.
                                               if (!self || cancelled) return;
                                               self->showDravikManagementIfNeeded();
                                           });
}

// Decides whether the sheet for the local disk password is needed and in which mode, then submits
// either directly or when the sheet is done.
void MigrationCustomizeViewController::showDravikManagementIfNeeded() {
    constexpr const char* kWhere = "-[MigrationCustomizeViewController showDravikManagementIfNeeded]";
    bool show = false;
    bool tokenOnly = false;
    std::vector<User> incoming;
    std::size_t selectedCount = 0;
    if (customizeTree_)
        for (const auto& node : customizeTree_->userNodes()) {
            if (!node->userSelected()) continue;
            ++selectedCount;
            // rfind() with position 0 tests just the start of the path: "/dev/null" is left out of
            // the incoming users, while "/Users/dev" is kept. Those left out still count as
            // selected.
            if (node->representedUser()->relativeHomeDir().rfind("/dev/", 0) != 0)
                incoming.push_back(node->representedUser());
        }
    if (!incoming.empty()) {
        if (thisComputer_ && thisComputer_->isDiskBased()) {
            const auto holders = thisComputer_->secureTokenAdministrators();
            const bool encrypted = !thisComputer_->diskEncryptionUsers().empty();
            HXLOGF_AT(kWhere, "FDE Offer: encrypted [{}], migratable users {}, secure-token admins {}, disk users {}",
                      encrypted ? "YES" : "NO", thisComputer_->migratableUsers().size(), holders.size(),
                      thisComputer_->diskEncryptionUsers().size());
            // On a disk-based system, any secure-token administrator brings up the sheet in
            // token-only mode. An encrypted disk without such an administrator brings it up in
            // full mode, and with neither there is no sheet.
            tokenOnly = !holders.empty();
            show = !holders.empty() || encrypted;
        }
    } else if (selectedCount > 0) {
        HXLOGF_AT(kWhere, "FDE Offer: O users found, {} sharingOnly users found", selectedCount);
        // Users are selected but all of them have homes under "/dev/". The sheet is offered in
        // token-only mode with an empty list of incoming users.
        show = true;
        tokenOnly = true;
    } else {
        HXLOG_AT(kWhere, "FDE Offer: 0 Users found");
    }
    // Tested after the decision above, so a managed migration still logs it but shows no sheet.
    if (isManaged()) {
        HXLOG_AT(kWhere, "FDE Offer: Skipping request to collect local admin's password as we are in a managed migration flow");
        return submitAndComplete();
    }
    auto* shownOn = window();
    if (!show || !fdeSheet_ || !shownOn) return submitAndComplete();
    // Both modes are set on each showing, because the sheet object is reused and could still hold
    // the previous choice.
    fdeSheet_->setSimpleMode(false);
    fdeSheet_->setTokenOnlyMode(tokenOnly);
    std::weak_ptr<MigrationCustomizeViewController> weak = weak_from_this();
    fdeSheet_->showForIncomingUsers(incoming, *shownOn, [weak] {
        if (auto self = weak.lock()) self->submitAndComplete();
    });
}

// Submission comes first, so requestReadyToBeSubmitted_ is already true if the handler presses
// Continue again. The handler also runs after the submission's lock has been released.
void MigrationCustomizeViewController::submitAndComplete() {
    submitRequest();
    if (completionHandler_) completionHandler_();
}

// --- Submission

void MigrationCustomizeViewController::submitRequest() {
    // Read after the sheet has finished. Without a sheet an empty password is passed, which leaves
    // the token credentials out of the request.
    submitRequestWithPassword(fdeSheet_ ? fdeSheet_->fdePassword() : Secret());
}

void MigrationCustomizeViewController::submitRequestWithPassword(const Secret& diskPassword) {
    // The same lock under which build() copies the source and client.
    std::lock_guard lock(lock_);
    if (!didApproveLicensingAgreement_) {
        HXLOG_AT(kSubmit, "Licensing Agreement approval pending - will not auto submit the request to the engine");
        // The page counts as ready although nothing has been sent, so Continue can succeed while
        // the licence approval is still outstanding.
        requestReadyToBeSubmitted_ = true;
        return;
    }
    requestReadyToBeSubmitted_ = true;
    if (!customizeTree_ || !customizeClient_) {
        HXLOG_FAULT_AT(kSubmit, "No customization to submit");
        return;
    }
    // Sizing of a Windows source is stopped before the request goes out; for other sources the
    // calculated sizes are logged.
    if (customizeClient_->systemType() == kKindWindows)
        customizeClient_->cancelSizing();
    else
        dumpNode(*customizeTree_->root(), 0);
    // Selected standard users with homes outside "/dev/" receive the generated password, marked as
    // temporary. This has to happen before the request is made from the tree that holds these
    // users.
    for (const auto& user : usersMatching([](const CustomizationNode& node) {
             return node.isUserNode() && node.userSelected() &&
                    node.representedUser()->relativeHomeDir().rfind("/dev/", 0) != 0 &&
                    !node.representedUser()->isAdministrator() && !node.representedUser()->shouldBePromoted();
         })) {
        // A managed user's own password stays.
        if (didSetManagedMigrationUserPassword_ && !user->clearPassword().empty()) continue;
        user->setClearPassword(generatedStandardUserPassword_);
        user->setPasswordIsTemporary(true);
    }
    auto request = CustomizationRequest::fromTree(*customizeTree_, requestTypeFor(sourceSystem_));
    request.originatingApplication = originatingApplication_;
    request.oneToOne = sizing_ && sizing_->oneToOne();
    // Empty unless setupKivoSystem() matched an override to a mounted system.
    request.targetPath = targetOverride_;
    if (isManaged()) {
        // A managed request carries the configured user name, and a disk password is not added to
        // it.
        request.managedTargetUserName = managedMigrationConfig_->username();
        HXLOGF_AT(kSubmit, "Request is configured for a managed migration to username: {}",
                  request.managedTargetUserName.value_or("(none)"));
    } else if (!diskPassword.empty() && !request.secureTokenUser) {
        // Added when the sheet returned a password and the request does not already name a
        // secure-token user.
        request.secureTokenPassword = diskPassword;
        HXLOGF_AT(kSubmit, "Request has credentials from existing FDEUser: {} ({})",
                  request.secureTokenUser.value_or("(null)"), "Valid password");
    }
    HXLOGF_AT(kSubmit, "Submitting request: {}", request.description());
    // A refusal is logged and nothing else. The callback captures nothing, so it can run after the
    // page has gone.
    customizeClient_->submitRequest(request, [](std::optional<Error> refusal) {
        if (refusal) HXLOGF_FAULT_AT(kSubmit, "The migration request was refused: {}", refusal->description());
    });
}

// --- Connection loss and reconnection

void MigrationCustomizeViewController::daemonConnectionLost() {
    // The handler belongs to the page's owner and is called on the main queue, whichever thread
    // noticed the loss. A page that has gone, or that has no handler, makes this a no-op.
    std::weak_ptr<MigrationCustomizeViewController> weak = weak_from_this();
    DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (self && self->connectionErrorHandler_) self->connectionErrorHandler_();
    });
}

void MigrationCustomizeViewController::reconnecting(bool reconnecting) {
    // Off the main thread the call queues itself there and returns, so the alert's state below is
    // handled on the main thread.
    if (!RunLoop::isMainThread()) {
        std::weak_ptr<MigrationCustomizeViewController> weak = weak_from_this();
        DispatchQueue::main()->async([weak, reconnecting] {
            if (auto self = weak.lock()) self->reconnecting(reconnecting);
        });
        return;
    }
    constexpr const char* kWhere = "-[MigrationCustomizeViewController reconnecting:]";
    if (!reconnecting) {
        if (!reconnectAlert_) return;
        HXLOG_AT(kWhere, "Customization: Tore down alert for reconnecting with Source");
        // Moved to a local first: the alert outlives endSheet(), and the member is already empty
        // if ending the sheet leads back here.
        auto alert = std::move(reconnectAlert_);
        reconnectAlert_.reset();
        reconnectAlertPending_ = false;
        // The sheet is ended when it is really the one attached to the window, since the alert may
        // still be waiting for a window or another sheet may be up. The response of 0 keeps the
        // cancel handler from running.
        if (auto* shownOn = window(); shownOn && alert->isShown() && shownOn->attachedSheet() == &alert->window())
            shownOn->endSheet(alert->window(), 0);
        return;
    }
    // Repeated reports of the same loss share one alert.
    if (reconnectAlert_) return;
    HXLOG_AT(kWhere, "Customization: Displaying alert for reconnecting with Source");
    const std::int64_t kind = customizeClient_ ? customizeClient_->systemType() : 0;
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(CustomizeStrings::localized(kind == kKindWindows       ? "MIGRATION_PROGRESS_RECONNECT_WINDOWS_PC_TITLE"
                                                      : kind == kKindNetworkKivo ? "MIGRATION_PROGRESS_RECONNECT_KIVO_TITLE"
                                                                                 : "MIGRATION_PROGRESS_RECONNECT_GENERIC_TITLE"));
    alert->setInformativeText(CustomizeStrings::localized(kind == kKindWindows || kind == kKindNetworkKivo
                                                              ? "MIGRATION_PROGRESS_RECONNECT_MESSAGE"
                                                              : "MIGRATION_PROGRESS_RECONNECT_GENERIC_MESSAGE"));
    alert->addButton(CustomizeStrings::localized("CANCEL_TRANSFER"));
    alert->setAlertStyle(ui::AlertStyle::Warning);
    reconnectAlert_ = alert;
    // Marked as pending before the attempt. If there is no window yet the mark stays, and a later
    // call to presentReconnectAlert() can still show the alert.
    reconnectAlertPending_ = true;
    presentReconnectAlert();
}

void MigrationCustomizeViewController::presentReconnectAlert() {
    // A source that drops before the page is on screen is told as soon as it is.
    auto* shownOn = window();
    if (!reconnectAlert_ || !reconnectAlertPending_ || !shownOn) return;
    // Cleared before the sheet starts, so calling this again does not present the same alert
    // twice.
    reconnectAlertPending_ = false;
    std::weak_ptr<MigrationCustomizeViewController> weak = weak_from_this();
    reconnectAlert_->beginSheetModal(*shownOn, [weak](long response) {
        auto self = weak.lock();
        // The alert's one button cancels the transfer. A sheet ended because the source came back
        // has a different response and leaves the transfer alone.
        if (self && response == kFirstButton && self->cancelHandler_) self->cancelHandler_();
    });
}

void MigrationCustomizeViewController::showWindowsUserRelogSheet() {
    auto* shownOn = window();
    // Without a window the notice is dropped, unlike the reconnect alert, which waits for one.
    if (!shownOn) return;
    auto alert = std::make_shared<ui::Alert>();
    alert->setAlertStyle(ui::AlertStyle::Warning);
    alert->setMessageText(CustomizeStrings::localized("LOGIN_TO_TRANSFER_SHEET_TITLE"));
    alert->setInformativeText(CustomizeStrings::localized("LOGIN_TO_TRANSFER_SHEET_MESSAGE"));
    alert->addButton(CustomizeStrings::localized("OK_BUTTON"));
    // Holds the alert until its sheet closes, in the same member as the password reminder. The
    // response is ignored because the alert only informs.
    shownAlert_ = alert;
    std::weak_ptr<MigrationCustomizeViewController> weak = weak_from_this();
    alert->beginSheetModal(*shownOn, [weak](long) {
        if (auto self = weak.lock()) self->shownAlert_.reset();
    });
}
