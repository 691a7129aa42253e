// The source picker's alerts: a server installation, an update this
// computer needs, the source's beta programme, a busy file provider, an
// unusable source and a failed connection. Each is a critical sheet on the
// picker's window; only its answers change the picker.

#include "migration/source/SelectSourceViewController.h"

#include "app/panes/HXLogManager.h"
#include "migration/source/SourceDetailTransformers.h"
#include "migration/source/SourceStrings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Alert.h"
#include "platform/ui/controls/CollectionView.h"

#include <sstream>
#include <vector>

namespace ui = platform::ui;

namespace {

constexpr const char* kAlertFunction = "-[SelectSourceViewController presentAlert]";
// Responses by button position, in the order the keys are passed to makeAlert; reordering a list
// there changes what an answer means.
constexpr long kFirstButton = 1000;
constexpr long kSecondButton = 1001;
constexpr long kThirdButton = 1002;

// Splits at the dots and reads each part as a number, so "10.13.6" becomes 10, 13, 6. stol takes
// leading digits, so "14b" counts as 14.
std::vector<long> components(const std::string& version) {
    std::vector<long> out;
    std::stringstream stream(version);
    std::string part;
    while (std::getline(stream, part, '.')) {
        try {
            out.push_back(std::stol(part));
        } catch (...) {
            // A part without leading digits, or one too large for a long, counts as 0 and keeps
            // its place, so later parts still line up.
            out.push_back(0);
        }
    }
    return out;
}

// -1, 0 or 1 as `a` is below, equal to or above `b`, component by component.
int compareVersions(const std::string& a, const std::string& b) {
    // Numbers are compared, not text: "10.9" is below "10.14" because 9 is less than 14. The
    // shorter list is padded with zeros, which makes "10.14" equal to "10.14.0".
    auto x = components(a), y = components(b);
    const std::size_t count = std::max(x.size(), y.size());
    x.resize(count, 0);
    y.resize(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

// The two texts arrive already localized, while the buttons arrive as keys and are localized here.
std::shared_ptr<ui::Alert> makeAlert(const std::string& message, const std::string& informative,
                                     std::initializer_list<const char*> buttons) {
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(message);
    alert->setInformativeText(informative);
    for (const char* key : buttons) alert->addButton(SourceStrings::localized(key));
    return alert;
}

}  // namespace

bool SelectSourceViewController::shouldShowServerDeprecationAlertForSystem(const MigrationSourceSystem& source) {
    if (source.isNetworkKind())
        return !source.productVersion.empty() && compareVersions(source.productVersion, "10.14") < 0 &&
               compareVersions(source.productVersion, "10.12") > 0 && !source.clientInstallation;
    return !source.clientInstallation;
}

// Keeps the first two parts of a longer version: "10.13.6" gives "10.13", while "10.13" and "11"
// come back unchanged.
std::string SelectSourceViewController::oneDecimalVersion(const std::string& version) {
    std::vector<std::string> parts;
    std::stringstream stream(version);
    std::string part;
    while (std::getline(stream, part, '.')) parts.push_back(part);
    return parts.size() >= 3 ? parts[0] + "." + parts[1] : version;
}

// Where the alerts rejoin the selection. Kind 10 may still have to be connected, so it goes
// through selectNetworkSystem; other kinds become the final choice at once.
void SelectSourceViewController::proceedWithSource(const SourceSystemPtr& source) {
    if (source->kind == 10)
        selectNetworkSystem(source);
    else
        signalSelectionImmediate(source);
}

void SelectSourceViewController::presentServerDeprecationAlertForSystem(const SourceSystemPtr& source) {
    HXLOG_AT(kAlertFunction, "Presenting Alert: Source has a Server installed.");
    auto alert = makeAlert(SourceStrings::localized("SELECT_SOURCE_WARNING_KIVORA_SERVER_DEPRECATION_MESSAGE"),
                           SourceStrings::localized("SELECT_SOURCE_WARNING_KIVORA_SERVER_DEPRECATION_INFO"),
                           {"SELECT_SOURCE_WARNING_KIVORA_SERVER_DEPRECATION_OK_BUTTON", "CANCEL_BUTTON"});
    // The picker is captured weakly, so an answer after it has gone does nothing. The source is
    // captured strongly, so it outlives the sheet even if the scanner drops it.
    presentAlert(alert, [weak = weakSelf(), source](long response) {
        auto self = weak.lock();
        if (!self) return;
        if (response == kFirstButton)
            self->proceedWithSource(source);
        else
            self->resetForNewSelection(true);
    });
}

// Type 2 is compulsory and offers only Update and Cancel; any other type adds Skip as the third
// button. The text names the source's version when one is known and falls back to a general
// wording otherwise.
void SelectSourceViewController::presentNeedsUpdateAlertForSystem(const SourceSystemPtr& source, std::uint64_t updateType) {
    HXLOGF_AT(kAlertFunction, "Presenting Alert: Target needs an update of type {}", updateType);
    const bool compulsory = updateType == 2;
    std::string informative;
    if (!source->productVersion.empty())
        informative = SourceStrings::formatted(
            compulsory ? "ALERT_DESCRIPTION_COMPULSORY_UPDATE" : "ALERT_DESCRIPTION_OPTIONAL_UPDATE", {source->productVersion});
    else
        informative = SourceStrings::localized(compulsory ? "ALERT_DESCRIPTION_COMPULSORY_UPDATE_DEFAULT"
                                                          : "ALERT_DESCRIPTION_OPTIONAL_UPDATE_DEFAULT");
    auto alert =
        compulsory
            ? makeAlert(SourceStrings::localized("ALERT_TITLE_COMPULSORY_UPDATE"), informative, {"BUTTON_UPDATE", "CANCEL_BUTTON"})
            : makeAlert(SourceStrings::localized("ALERT_TITLE_OPTIONAL_UPDATE"), informative,
                        {"BUTTON_UPDATE", "CANCEL_BUTTON", "SKIP_BUTTON"});
    presentAlert(alert, [weak = weakSelf(), source, updateType](long response) {
        auto self = weak.lock();
        if (!self) return;
        if (response == kFirstButton) {
            HXLOG_AT(kAlertFunction, "Dismissed Alert [Update]: Target will try to update. Proceed.");
            // Enrollment is asked for before the update. Passing true makes it a condition: the
            // beta alert starts the update itself once the user agrees, and declining leads back
            // to the selection.
            if (self->checks_.shouldEnroll(source->betaProgram))
                self->presentAlertForShouldEnrollIntoBetaProgram(source, updateType, true);
            else if (self->updateSystemHandler_)
                self->updateSystemHandler_(updateType);
        } else if (response == kThirdButton) {
            HXLOG_AT(kAlertFunction, "Dismissed Alert [Skip]: Target won't be updated. Proceed.");
            if (self->checks_.shouldEnroll(source->betaProgram))
                self->presentAlertForShouldEnrollIntoBetaProgram(source, updateType, false);
            else
                self->proceedWithSource(source);
        } else {
            HXLOG_AT(kAlertFunction,
                     "Dismissed Alert [Cancel selected source]: Target won't be updated. Back to Source Selection.");
            self->resetForNewSelection(true);
        }
    });
}

// The sheet's answer arrives in the closure below. With compulsory set, agreeing leads to the
// update and declining to a new selection; without it, both answers go on with the source.
void SelectSourceViewController::presentAlertForShouldEnrollIntoBetaProgram(const SourceSystemPtr& source,
                                                                           std::uint64_t updateType, bool compulsory) {
    constexpr const char* function = "-[SelectSourceViewController presentAlertForShouldEnrollIntoBetaProgram]";
    auto finished = [weak = weakSelf(), source, updateType, compulsory](bool enrolled) {
        auto self = weak.lock();
        if (!self) return;
        HXLOG_AT(function, "Alert [Beta Program enrollment]: Sheet torn down");
        // The source may have vanished while the sheet was open. The captured pointer still
        // supplies its name for the failure alert, but the choice goes no further.
        if (self->highlightedSystem_.expired()) {
            HXLOG_AT(function,
                     "Alert [Beta Program enrollment]: Highlighted system is missing! Will show connection failure alert and not proceed");
            self->presentConnectionFailureAlertForMissingSystemWithName(source->displayName);
            return;
        }
        if (enrolled) {
            HXLOGF_AT(function, "Alert [Beta Program enrollment]: Confirmed to enroll into beta program {}", source->betaProgram);
            if (self->betaEnrollmentHandler_)
                self->betaEnrollmentHandler_(source->betaProgram);
            else
                HXLOG_AT(function, "Alert [Beta Program enrollment]: Enrollment handler is missing! Failing to enroll");
            if (compulsory) {
                HXLOG_AT(function, "Alert [Beta Program enrollment]: Dismissed - Proceed to inline SU.");
                if (self->updateSystemHandler_) self->updateSystemHandler_(updateType);
                return;
            }
        } else if (compulsory) {
            HXLOG_AT(function, "Alert [Beta Program enrollment]: Dismissed - Cannot proceed to inline SU, back at Source selection.");
            self->resetForNewSelection(true);
            return;
        }
        HXLOG_AT(function, "Alert [Beta Program enrollment]: Dismissed - Proceed.");
        self->proceedWithSource(source);
    };
    // Without a sheet to show, the user counts as not enrolled: an optional enrollment goes
    // straight on to the source, a compulsory one returns to the selection.
    if (checks_.showBetaSheet)
        checks_.showBetaSheet(window(), source->displayName, source->betaProgram, compulsory, std::move(finished));
    else
        finished(false);
}

void SelectSourceViewController::presentFileProviderIsBusyAlertForSystem(const SourceSystemPtr& source) {
    // Off the main queue nothing is presented, so no answer follows and the selection stops here.
    if (auto current = platform::DispatchQueue::current(); !current || !current->isMain()) {
        HXLOG_FAULT_AT(kAlertFunction, "Tried to display Alert from a non-main thread.");
        return;
    }
    HXLOGF_AT(kAlertFunction, "Source Selection: Alert for FileProviderIsBusy for: {}", source->displayName);
    auto alert = makeAlert(SourceStrings::localized("MIGRATION_STARTUP_WARNING_TITLE"),
                           SourceStrings::localized("MIGRATION_STARTUP_FAIL_DESC_FILE_PROVIDER_BUSY"),
                           {"MIGRATION_BUTTON_PROCEED", "GO_BACK_BUTTON"});
    presentAlert(alert, [weak = weakSelf(), source](long response) {
        auto self = weak.lock();
        if (!self) return;
        if (response == kFirstButton) {
            HXLOG_AT(kAlertFunction, "Source Selection: Alert for FileProviderIsBusy: User pressed Proceed");
            // Picks up the update and beta checks that signalSelection put off in favour of this
            // alert.
            self->proceedWithOtherChecksBeforeSignalSelectionForNonNetworkedSystem(source);
        } else {
            HXLOG_AT(kAlertFunction, "Source Selection: Alert for FileProviderIsBusy: User pressed Back");
            // Going back keeps the highlighted source and only announces the action again, unlike
            // the alerts that reset the selection.
            self->announceSelectActionAvailable();
        }
    });
}

// Explains the currently selected source, not one passed in, with the same state text the detail
// view's transformer gives. Clearing also deselects the grid; checkSystem passes false, so there
// the selection stays.
void SelectSourceViewController::presentBadSystemAlertAndClear(bool clear) {
    auto selected = selectedSystem();
    std::string informative;
    if (selected)
        if (auto state = SelectSourceDetailDisplayStateTransformer::transformedValue(SourceDetailItem(selected)))
            informative = state->text;
    auto alert = makeAlert(SourceStrings::localized("INELIGIBLE_DIALOG_MESSAGE"), informative, {"OK_BUTTON"});
    presentAlert(alert, [weak = weakSelf(), clear](long) {
        auto self = weak.lock();
        if (!self || !clear) return;
        self->grid_->deselectAll();
        self->announceSelectActionAvailable();
    });
}

// Without a name the general description is used. Dismissing deselects the grid before announcing,
// so the announcement follows the emptied selection.
void SelectSourceViewController::presentConnectionFailureAlertForMissingSystemWithName(std::optional<std::string> name) {
    HXLOGF_AT(kAlertFunction, "Alert [Connection Failure]: Presenting for: {}", name.value_or("(null)"));
    auto alert = makeAlert(SourceStrings::localized("SELECT_SOURCE_CONNECT_FAILED_ALERT_TITLE"),
                           name ? SourceStrings::formatted("SELECT_SOURCE_CONNECT_FAILED_ALERT_DESCRIPTION", {*name})
                                : SourceStrings::localized("SELECT_SOURCE_CONNECT_FAILED_ALERT_DEFAULT_DESCRIPTION"),
                           {"OK_BUTTON"});
    presentAlert(alert, [weak = weakSelf()](long) {
        auto self = weak.lock();
        if (!self) return;
        self->grid_->deselectAll();
        HXLOG_AT(kAlertFunction, "Alert [Connection Failure]: Tearing down");
        self->announceSelectActionAvailable();
    });
}
