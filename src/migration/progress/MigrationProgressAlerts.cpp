// The half of the progress view that deals with the link to the source: the
// source-disappeared, reconnect and manual access point alerts, the
// edit-Wi-Fi and cancel hand-offs, and the connection status line.

#include "app/panes/HXLogManager.h"
#include "migration/progress/MigrationProgressViewController.h"
#include "migration/progress/ProgressStrings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/TextField.h"

namespace ui = platform::ui;
using namespace platform::migration;

namespace {

// showReconnecting, which the listener method reaches through onMain, logs under this name both
// when it puts the alert up and when it takes it down.
constexpr const char* kReconnectFunction = "-[MigrationProgressViewController reconnecting:]";
constexpr const char* kSoftAPFunction = "-[MigrationProgressViewController showManualSoftAPAlert:password:]";
// The framework's system types and interface types.
constexpr std::uint64_t kSystemTypeKivo = 10;
constexpr std::uint64_t kSystemTypeWindows = 11;
// These two are compared with sourceInterfaceType_, the type the listener callback stores. They
// are not the client's connection methods, where a direct Wi-Fi link is 4 and not 64.
constexpr std::uint64_t kInterfaceTypeWiFi = 1;
constexpr std::uint64_t kInterfaceTypePeerToPeer = 64;
// How a sheet the view ends itself answers: its handler ignores it.
constexpr long kClosedByView = ui::ModalResponse::Abort;

// The alert comes back without buttons. Callers add them in order, and that order decides which
// response each press gives.
std::shared_ptr<ui::Alert> makeAlert(const std::string& message, const std::string& informative, ui::AlertStyle style) {
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(message);
    alert->setInformativeText(informative);
    alert->setAlertStyle(style);
    return alert;
}

}  // namespace

// Replays what arrived while the pane was off screen. The flag is set first, or both calls would
// only defer again. The reconnect alert goes before the other because showing it clears
// currentlyDisconnected_, so one event does not bring up two sheets. If showReconnecting stops
// early on the request state, the flag survives and the source-disappeared alert is shown instead.
void MigrationProgressViewController::viewDidAppear() {
    currentlyDisplayed_ = true;
    if (reconnectOwed_) showReconnecting(true);
    if (currentlyDisconnected_) showSystemDisappearedAlert();
}

// Holds back later alerts only; a sheet that is already up is left alone.
void MigrationProgressViewController::viewDidDisappear() { currentlyDisplayed_ = false; }

// Runs the alert as a sheet on the view's window and passes the person's response to the answer. A
// response of kClosedByView is swallowed here, so a sheet that endSheet closes never triggers a
// cancel or a decline.
void MigrationProgressViewController::beginSheet(const std::shared_ptr<ui::Alert>& alert,
                                                 std::function<void(long)> answer) {
    ui::Window* window = isViewLoaded() ? view().window() : nullptr;
    if (!window) return;
    alert->beginSheetModal(*window, [answer = std::move(answer)](long response) {
        if (response != kClosedByView) answer(response);
    });
}

// Takes the caller's member by reference and empties it before the sheet ends, so code that runs
// during the closing already sees no alert. The local pointer keeps the alert alive until then. An
// alert that is absent or not on screen is simply dropped.
void MigrationProgressViewController::endSheet(std::shared_ptr<ui::Alert>& alert) {
    auto closing = std::exchange(alert, nullptr);
    if (!closing || !closing->isShown()) return;
    if (ui::Window* parent = closing->window().sheetParent()) parent->endSheet(closing->window(), kClosedByView);
}

// --- Source disappeared

void MigrationProgressViewController::showSystemDisappearedAlert() {
    // Set even when no alert can be shown now, because viewDidAppear reads it to show the alert
    // later.
    currentlyDisconnected_ = true;
    // One sheet at a time: a repeated report, or one that comes while the reconnect alert is up,
    // only refreshes the status line.
    if (systemDisappearanceAlert_ || reconnectAlert_ || !currentlyDisplayed_) {
        refreshConnectionStatus();
        return;
    }
    // The member is filled before the refresh at the end, since connectionTypeText reads this
    // pointer to report that there is no connection.
    systemDisappearanceAlert_ = makeAlert(ProgressStrings::localized("MIGRATION_PROGRESS_RECONNECT_SYSTEM_KIVO_TITLE"),
                                          ProgressStrings::localized("MIGRATION_PROGRESS_RECONNECT_SYSTEM_MESSAGE"),
                                          ui::AlertStyle::Warning);
    // The order matters: the first button added answers AlertFirstButton (edit Wi-Fi), the second
    // AlertSecondButton (cancel).
    systemDisappearanceAlert_->addButton(ProgressStrings::localized("EDIT_WIFI_RECONNECT"));
    systemDisappearanceAlert_->addButton(ProgressStrings::localized("CANCEL_TRANSFER"));
    // The handler holds the controller weakly, so an open alert does not keep it alive and a late
    // answer finds nothing to act on.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    beginSheet(systemDisappearanceAlert_, [weak](long response) {
        auto me = std::static_pointer_cast<MigrationProgressViewController>(weak.lock());
        if (!me) return;
        // Emptied before either hand-off, so the status line no longer counts this alert and a new
        // one can be made.
        me->systemDisappearanceAlert_.reset();
        if (response == ui::ModalResponse::AlertFirstButton) {
            if (!me->editWifiHandler_) return;
            // No sheet is left to end at this point; the call is here to clear
            // currentlyDisconnected_, so that the alert does not return when the pane next
            // appears.
            me->dismissSystemDisappearedAlert();
            me->editWifiHandler_();
        } else if (response == ui::ModalResponse::AlertSecondButton && me->cancelHandler_) {
            me->cancelHandler_();
        }
        me->refreshConnectionStatus();
    });
    refreshConnectionStatus();
}

// Ends the sheet if there is one and forgets the disconnection, so viewDidAppear will not bring it
// back. With no alert up it still clears the flag and refreshes the line.
void MigrationProgressViewController::dismissSystemDisappearedAlert() {
    endSheet(systemDisappearanceAlert_);
    currentlyDisconnected_ = false;
    refreshConnectionStatus();
}

// --- Reconnecting

void MigrationProgressViewController::reconnecting(bool reconnecting) {
    onMain([reconnecting](MigrationProgressViewController& me) { me.showReconnecting(reconnecting); });
}

// Both directions can be repeated: a second true finds the alert already there, and a second false
// finds none to end.
void MigrationProgressViewController::showReconnecting(bool reconnecting) {
    if (!reconnecting) {
        // A source that comes back before the pane appears also cancels the alert still owed.
        reconnectOwed_ = false;
        if (!reconnectAlert_) return;
        HXLOG_AT(kReconnectFunction, "Progress Pane: Tore down alert for reconnecting with Source");
        endSheet(reconnectAlert_);
        refreshConnectionStatus();
        return;
    }
    if (reconnectAlert_) return;
    // A source that drops before the pane is on screen is told once it is.
    reconnectOwed_ = !currentlyDisplayed_;
    if (reconnectOwed_) return;
    HXLOG_AT(kReconnectFunction, "Progress Pane: Displaying alert for reconnecting with Source");
    // This test comes before the dismissal below, so from state 2 on a source-disappeared alert
    // that is showing stays as it is.
    if (requestState() >= 2) return;
    // The reconnect alert takes the place of the source-disappeared one; both use the same window.
    // Clearing currentlyDisconnected_ here is also what keeps viewDidAppear from showing the
    // second alert after this one.
    dismissSystemDisappearedAlert();
    const std::uint64_t type = sourceType();
    // A source of type 11 gets the Windows title and 10 the Kivo title; anything else, including
    // the 0 that sourceType gives for an unknown source, gets the generic one.
    const char* title = type == kSystemTypeWindows ? "MIGRATION_PROGRESS_RECONNECT_WINDOWS_PC_TITLE"
                        : type == kSystemTypeKivo  ? "MIGRATION_PROGRESS_RECONNECT_KIVO_TITLE"
                                                   : "MIGRATION_PROGRESS_RECONNECT_GENERIC_TITLE";
    const char* message = type == kSystemTypeWindows || type == kSystemTypeKivo
                              ? "MIGRATION_PROGRESS_RECONNECT_MESSAGE"
                              : "MIGRATION_PROGRESS_RECONNECT_GENERIC_MESSAGE";
    reconnectAlert_ = makeAlert(ProgressStrings::localized(title), ProgressStrings::localized(message),
                                ui::AlertStyle::Warning);
    // The only button is the cancel button, so the handler need not look at the response: whatever
    // gets past beginSheet's filter is a cancel.
    reconnectAlert_->addButton(ProgressStrings::localized("CANCEL_TRANSFER"));
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    beginSheet(reconnectAlert_, [weak](long) {
        auto me = std::static_pointer_cast<MigrationProgressViewController>(weak.lock());
        if (!me) return;
        // Emptied before the cancel hand-off, so that the refresh below does not still read the
        // link as lost. The strong pointer held here keeps the controller alive through both
        // calls.
        me->reconnectAlert_.reset();
        if (me->cancelHandler_) me->cancelHandler_();
        me->refreshConnectionStatus();
    });
    refreshConnectionStatus();
}

// Gives 0 when there is no source, no kind, a kind that is not a whole number, or one that is not
// positive. 0 matches neither system type above, so callers fall to their generic case.
std::uint64_t MigrationProgressViewController::sourceType() const {
    if (!sourceSystem_) return 0;
    const platform::Value* kind = sourceSystem_->find("Kind");
    auto number = kind ? platform::wholeNumber(*kind) : std::nullopt;
    return number && *number > 0 ? static_cast<std::uint64_t>(*number) : 0;
}

// --- The manual access point

void MigrationProgressViewController::wirelessAccessPointCreated(const std::string& name,
                                                                 const platform::Secret& password) {
    // Tested on the calling thread, where attemptingWirelessNetworkSwitch also sets the flag, so a
    // switch made without the person's help never reaches the alert.
    if (!attemptingManualWirelessNetworkSwitch_) return;
    onMain([name, password](MigrationProgressViewController& me) { me.showManualSoftAPAlert(name, password); });
}

void MigrationProgressViewController::showManualSoftAPAlert(const std::string& network,
                                                            const platform::Secret& password) {
    // Unlike the reconnect alert, this one is not owed: if the pane is off screen the request is
    // dropped, and viewDidAppear does not replay it.
    if (manualSoftAPAlert_ || !currentlyDisplayed_) return;
    HXLOG_AT(kSoftAPFunction, "Showing manual Soft-AP alert...");
    // The password is shown to the person who must type it on the source;
    // it is never logged.
    manualSoftAPAlert_ = makeAlert(
        ProgressStrings::localized("MIGRATION_PROGRES_MANUAL_SOFT_AP_TITLE"),
        ProgressStrings::formatted("MIGRATION_PROGRES_MANUAL_SOFT_AP_MESSAGE", {network, std::string(password.reveal())}),
        ui::AlertStyle::Informational);
    manualSoftAPAlert_->addButton(ProgressStrings::localized("NOT_NOW_BUTTON"));
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // A press can only mean "not now", so the client is told that the access point is declined.
    // When dismissManualSoftAPAlert ends the sheet, beginSheet filters the response out and
    // nothing is declined.
    beginSheet(manualSoftAPAlert_, [weak](long) {
        auto me = std::static_pointer_cast<MigrationProgressViewController>(weak.lock());
        if (!me) return;
        me->manualSoftAPAlert_.reset();
        if (me->progressClient_) me->progressClient_->declineAccessPoint();
    });
}

// Called at the end of every switch attempt, so finding no alert is normal and is not logged.
void MigrationProgressViewController::dismissManualSoftAPAlert() {
    if (!manualSoftAPAlert_) return;
    HXLOG_AT(kSoftAPFunction, "Dismissing manual Soft-AP alert...");
    endSheet(manualSoftAPAlert_);
}

void MigrationProgressViewController::attemptingWirelessNetworkSwitch(bool attempting, bool manual) {
    // Set at once rather than in the main-queue block, so a wirelessAccessPointCreated call that
    // follows directly already sees it. For example, attempting with manual false leaves it false,
    // and the network's name and password are not shown.
    attemptingManualWirelessNetworkSwitch_ = attempting && manual;
    onMain([attempting](MigrationProgressViewController& me) {
        me.attemptingWirelessNetworkSwitch_ = attempting;
        // Once the attempt is over the prompt has no purpose, however the attempt ended.
        if (!attempting) me.dismissManualSoftAPAlert();
        me.refreshConnectionStatus();
    });
}

void MigrationProgressViewController::sourceKivoInterfaceTypeChanged(const std::string& description,
                                                                     std::uint64_t type, std::uint64_t iconType) {
    onMain([description, type, iconType](MigrationProgressViewController& me) {
        // Until this first report showCurrentConnection keeps the line hidden in the to-another
        // mode, whatever the stored type holds.
        me.haveInterfaceType_ = true;
        me.sourceInterfaceString_ = description;
        me.sourceInterfaceType_ = type;
        me.sourceInterfaceIconType_ = iconType;
        me.refreshConnectionStatus();
        // Type 64 means the source is on the direct link, so the prompt to join by hand is no
        // longer needed. The dismissal is queued as a block of its own and runs after this one has
        // finished.
        if (type == kInterfaceTypePeerToPeer)
            me.onMain([](MigrationProgressViewController& view) { view.dismissManualSoftAPAlert(); });
    });
}

// --- Connection status

bool MigrationProgressViewController::showNetworkRecommendation() const { return sourceType() == kSystemTypeKivo; }

// In the to-another mode the line waits for a reported interface with a name; otherwise it is
// shown only for a source of type 10.
bool MigrationProgressViewController::showCurrentConnection() const {
    if (toAnotherKivo_)
        return haveInterfaceType_ && !connectionTypeText().empty();
    return showNetworkRecommendation();
}

// Also remembers the text it returns, which connectionTypeText falls back on when the client
// reports no method. For example, after method 2 a report of 0 keeps the Ethernet name on screen.
// Code that only wants to test the text must call connectionTypeText, which changes nothing.
std::string MigrationProgressViewController::currentConnectionType() {
    previousConnectionType_ = connectionTypeText();
    return previousConnectionType_;
}

std::string MigrationProgressViewController::connectionTypeText() const {
    const std::uint64_t method = progressClient_ ? progressClient_->effectiveConnectionMethod() : 0;
    std::string type;
    // The order of the cases is their precedence: an open alert about a lost link overrides any
    // stored or reported type, and a switch in progress overrides the client's method.
    if (reconnectAlert_ || systemDisappearanceAlert_)
        type = ProgressStrings::localized("RECOMMENDATION_FAMILY_NONE");
    else if (toAnotherKivo_)
        type = !sourceInterfaceString_.empty() ? sourceInterfaceString_
                                               : environment_.connectionFamilyName(sourceInterfaceType_);
    else if (attemptingWirelessNetworkSwitch_)
        type = ProgressStrings::localized("CONNECTION_TYPE_SWITCHING");
    else if (method == 0)
        type = !previousConnectionType_.empty() ? previousConnectionType_
                                                : ProgressStrings::localized("RECOMMENDATION_FAMILY_NONE");
    else
        type = environment_.connectionFamilyName(method);
    return type;
}

// The reported icon type is already in the icon numbering and is used as it is, while the client's
// method must first be converted: with the standard environment, method 1 becomes icon type 2.
ui::Image MigrationProgressViewController::currentConnectionIcon() {
    if (toAnotherKivo_ && !connectionTypeText().empty())
        return environment_.connectionFamilyIcon(sourceInterfaceIconType_);
    if (attemptingWirelessNetworkSwitch_) return ui::Image::symbol("arrow.left.arrow.right", "\u21C4");
    const std::uint64_t method = progressClient_ ? progressClient_->effectiveConnectionMethod() : 0;
    return environment_.connectionFamilyIcon(environment_.connectionFamilyIconType(method));
}

// The name makes sense only over Wi-Fi, which is type 1 in both numberings used here. It is left
// out during a switch, when the network may be changing.
bool MigrationProgressViewController::shouldShowWirelessNetworkName() const {
    if (attemptingWirelessNetworkSwitch_) return false;
    if (toAnotherKivo_) return !currentWirelessNetworkName_.empty() && sourceInterfaceType_ == kInterfaceTypeWiFi;
    const std::uint64_t method = progressClient_ ? progressClient_->effectiveConnectionMethod() : 0;
    return !currentWirelessNetworkName_.empty() && method == 1 && showNetworkRecommendation();
}

std::string MigrationProgressViewController::currentWirelessNetworkNameString() const {
    return "(" + currentWirelessNetworkName_ + ")";
}

// Redraws the whole line from current state, so callers change their members first and then call
// this. It does nothing until the view and its field exist.
void MigrationProgressViewController::refreshConnectionStatus() {
    if (!isViewLoaded() || !connectionField_) return;
    if (progressClient_)
        isPeerToPeer_ =
            progressClient_->isHostingWirelessAccessPoint() || progressClient_->isJoinedToWirelessAccessPoint();
    const bool show = showCurrentConnection();
    connectionField_->hidden.set(!show);
    // The text is worked out only while the line is shown, so a hidden line does not alter the
    // remembered connection type.
    if (show) {
        std::string text = ProgressStrings::formatted("MIGRATION_PROGRESS_CONNECTION", {currentConnectionType()});
        if (shouldShowWirelessNetworkName()) text += " " + currentWirelessNetworkNameString();
        connectionField_->stringValue.set(text);
        connectionField_->accessibilityLabel.set(text);
    }
    // The recommendation belongs to the two-computer layout. An empty text removes an earlier
    // recommendation once it no longer holds.
    if (dual_) {
        const bool recommend = showNetworkRecommendation() && progressClient_ &&
                               !progressClient_->fasterInterfaceRecommendation().empty();
        recommendationField_->stringValue.set(recommend ? progressClient_->fasterInterfaceRecommendation() : "");
    }
}
