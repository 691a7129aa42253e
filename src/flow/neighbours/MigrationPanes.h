#pragma once
// What the two migration subsystems share about the panes the migration host
// shows inside its one pane of the setup flow: the pane identifiers and
// their names, the transformer from an identifier to its name (the host's
// log lines and the setup window's accessibility identifier), the one
// interface of the pane controllers of panes 2 to 10 with every operation
// the hub and the host call on them, and the registry of the factories that
// make them. The host reaches the panes only through this header.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HXAnalyticsManagerProtocol;
class ManagedMigrationConfigurationProtocol;
class SoftwareUpdateManagerProtocol;

namespace platform::ui {
class View;
class Window;
}  // namespace platform::ui

// A migration pane's identifier; 0 and every value above 10 name no pane.
using MigrationPaneID = std::uint32_t;
enum : MigrationPaneID {
    MigrationPaneWelcome = 1,  // the host itself
    MigrationPaneChooseSystem = 2,
    MigrationPanePairing = 3,
    MigrationPaneCustomize = 4,
    MigrationPaneProgress = 5,
    MigrationPaneError = 6,
    MigrationPaneDone = 7,
    MigrationPaneToAnotherKivo = 8,  // this computer serving as the source
    MigrationPaneUpdateSystem = 9,
    MigrationPaneRestart = 10,
};

// Identifier to name ("MigrationCustomize"); "Unknown" outside 1 to 10.
class PaneIdentifiersTransformer {
public:
    // The kind of value a transformation gives: text.
    static platform::Value::Type transformedValueClass() { return platform::Value::Type::String; }
    static bool allowsReverseTransformation() { return false; }
    // A number's 32-bit value gives its pane's name (or "Unknown"); a string
    // is answered as it is, any other value with its description.
    platform::Value transformedValue(const platform::Value& value) const;
    static std::string nameForPaneID(std::int64_t paneID);
};

// The host as its panes see it.
class MigrationPaneParent {
public:
    virtual ~MigrationPaneParent() = default;
    // A pane has appeared: the window's accessibility identifier follows it.
    virtual void updateWindowIdentifierWithPaneID(MigrationPaneID paneID) = 0;

    // What the panes ask of the hub (main thread, except proceedToNextPane,
    // which any thread may call). A host without an operation ignores it.
    // The pane is done: the hub moves on.
    virtual void proceedToNextPane() {}
    // As if the person had pressed Continue or Back.
    virtual void autoPressedRightButton() {}
    virtual void autoPressedLeftButton() {}
    virtual void enableRightButton(bool enabled) { (void)enabled; }
    // The current page's body text; nothing empties it.
    virtual void updateBodyText(std::optional<std::string> text) { (void)text; }
    // A side trip to the Wi-Fi pane (0), the licence (1) or the deferred update's download (2).
    virtual void sideTripTo(std::uint64_t kind) { (void)kind; }
    // This computer must be updated (1 minor, 2 major) before it can take the chosen source.
    virtual void updateSystem(std::uint64_t kind) { (void)kind; }
    virtual void lockSystem() {}
    virtual void acknowledgeCompletion() {}
    // The connection to the migration framework was lost while the pane showed.
    virtual void reportMigrationCrashed(MigrationPaneID paneID) { (void)paneID; }
    virtual std::uint64_t finalModeSelected() const { return 0; }
    virtual MigrationPaneID currentPaneID() const { return 0; }
    virtual bool daemonCrashed() const { return false; }
    virtual bool wasCanceled() const { return false; }
    virtual bool isOriginatingAppPelwick() const { return false; }
    virtual bool shouldShowTerms() const { return false; }
    virtual bool doneUpdating() const { return false; }
    virtual std::int64_t cannotStartMigrationError() const { return 0; }
    virtual void setIsUpdating(bool updating) { (void)updating; }

    // --- What the transfer's panes (progress, summary, done) ask of the hub
    // The scanner state the progress pane asks for: 0 while it shows,
    // kScannerStateStopped once the destination ran out of space.
    static constexpr std::uint64_t kScannerStateStopped = ~std::uint64_t{0};
    virtual void setRequestedClientScannerState(std::uint64_t state) { (void)state; }
    // The host offers the Connection Details button.
    virtual bool shouldSetupForAlternateButton() const { return false; }
    // The Connection Details button can be pressed (the progress pane's sheet
    // exists) or not; it is offered disabled.
    virtual void enableAlternateButton(bool enabled) { (void)enabled; }
    // Whether the engine has ended the request, with its request state and its
    // errors and warnings (error dictionaries and strings); any thread.
    virtual void isEngineDoneWithRequestState(
        std::function<void(bool done, std::uint32_t requestState, platform::Value errorsAndWarnings)> answer) {
        answer(false, 0, platform::Value(platform::Array{}));
    }
    // The findings the transfer reported, for the summary pane.
    virtual void addError(platform::Error error) { (void)error; }
    virtual void addWarning(platform::Error warning) { (void)warning; }
    virtual std::vector<platform::Error> errors() const { return {}; }
    virtual std::vector<platform::Error> warnings() const { return {}; }
    // Dictionaries with the application's name under "Application Name".
    virtual platform::Array incompatibleAppInfo() const { return {}; }
    virtual void setShouldWarnForFDE(bool warn) { (void)warn; }
    virtual void setWasPerformedThroughANetworkingMode(bool networking) { (void)networking; }
    // Asks the engine now whether the finished request needs a restart.
    virtual void isRestartRequired(std::function<void(bool required)> answer) { answer(false); }
    // A pane asks to cancel the migration; the window takes what the hub shows.
    virtual void cancelMigrationFromWindow(platform::ui::Window* window) { (void)window; }
    // The done pane: a migration was performed.
    virtual void migrationPerformed() {}
    // The window that shows the hub's page (sheets go on it); none while off screen.
    virtual platform::ui::Window* paneWindow() const { return nullptr; }
    // The source-selection pane: this computer's enrolment in a beta programme.
    virtual void enrollInBetaProgram(std::int64_t program) { (void)program; }
    // The status text with its spinner at the lower left of the window
    // (shown only while pane 2 or 4 is current); no message hides it.
    virtual void spinnerHandler(std::optional<std::string> message, bool show) {
        (void)message;
        (void)show;
    }
    // The device management's migration settings; nothing without them.
    virtual std::shared_ptr<ManagedMigrationConfigurationProtocol> managedMigrationConfig() const { return nullptr; }
    // The application that started the migration.
    virtual std::uint64_t originatingApp() const { return 0; }

    // --- What the inline-update pane asks of the hub
    // The records that let the migration resume after the update's restart, and their undoing.
    virtual void writeCookiesBeforeUpdating() {}
    virtual void revertCookiesWrittenPreemptivelyBeforeUpdating() {}
    // The administrator who authorised the migration ("swAuthenticatedAdminUID" of its credentials), when known.
    virtual std::optional<std::int64_t> swAuthenticatedAdminUID() const { return std::nullopt; }
    // A deferred mandatory update is scheduled: no inline update is offered.
    virtual bool deferredMandatoryUpdateScheduled() const { return false; }
    virtual std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager() const { return nullptr; }
    // The process's update manager (the deferred mandatory update); nothing without one.
    virtual std::shared_ptr<SoftwareUpdateManagerProtocol> softwareUpdateManager() const { return nullptr; }
};

// The operations the hub and the host may send a pane controller. A
// controller is sent only those it implements.
enum class MigrationPaneOperation {
    ExitingThisPane,
    PressedLeftButton,
    PressedRightButton,
    PressedAlternateButton,
    CanProceed,
    IsCollectingPasswords,
    SubmitRequest,
    DisplayAlertForLosingSourceDisk,
    FinalSystemSelected,
    PairedSystem,
    ProgressDone,
    DisplayReconfirmQuitAlert,
    DisplayConnectionDetailsSheet,
    CanThisKivoBeAValidSource,
    RestartNow,
    DoneTexts,
};

// The controller of one of panes 2 to 10. Its identifier is fixed when it is
// made. Every operation has a harmless default for a pane that lacks it;
// callers ask implements() first.
class MigrationPaneController {
public:
    virtual ~MigrationPaneController() = default;
    virtual MigrationPaneID paneID() const = 0;
    virtual bool implements(MigrationPaneOperation operation) const = 0;
    // The page's content area.
    virtual std::shared_ptr<platform::ui::View> view() = 0;

    // The host leaves the pane (forward, back or cancel): the pane ends its observations.
    virtual void exitingThisPane() {}
    // Back; true when the hub may go back from this pane.
    virtual bool pressedLeftButton() { return true; }
    // Continue while the pane is not finished.
    virtual void pressedRightButton() {}
    virtual void pressedAlternateButton() {}
    // Continue: true lets the host move on.
    virtual bool canProceed() { return true; }
    // Asked on Back: true when the pane handles Back itself and the host stays.
    virtual bool isCollectingPasswords() { return false; }
    // The host moves on to the transfer: the pane submits what it collected.
    virtual void submitRequest() {}
    // The source disk was lost (true) or regained (false).
    virtual void displayAlertForLosingSourceDisk(bool lost) { (void)lost; }
    // The source the person settled on, and the computer paired with (the
    // migration framework's system records); nothing until there is one.
    virtual std::optional<platform::Value> finalSystemSelected() const { return std::nullopt; }
    virtual std::optional<platform::Value> pairedSystem() const { return std::nullopt; }
    // The progress pane: whether the transfer is over; the stop and connection sheets.
    virtual bool progressDone() { return false; }
    virtual void displayReconfirmQuitAlert() {}
    virtual void displayConnectionDetailsSheet() {}
    // Whether this computer can serve as a source: 0, or why not.
    virtual void getErrorForCanThisKivoBeAValidSource(std::function<void(std::uint64_t code)> callback) {
        callback(0);
    }
    virtual void restartNow() {}
    // The done pane's title, body and symbol name.
    virtual std::string titleText() const { return {}; }
    virtual std::string bodyText() const { return {}; }
    virtual std::string titleSymbol() const { return {}; }
};

// How a pane is made: its host, and for the customise pane the source and
// whether it is customised again.
struct MigrationPaneCreation {
    std::shared_ptr<MigrationPaneParent> parent;
    std::optional<platform::Value> system;
    bool shouldReCustomize = false;
};

// The factories of panes 2 to 10, one per identifier, filled by the two
// migration subsystems' registration units at start-up and read-only after.
class MigrationPaneRegistry {
public:
    using Factory = std::function<std::shared_ptr<MigrationPaneController>(const MigrationPaneCreation& creation)>;

    // False (and nothing kept) for an identifier outside 2 to 10, an empty
    // factory, or an identifier that already has one.
    bool registerFactory(MigrationPaneID paneID, Factory factory);
    bool hasFactory(MigrationPaneID paneID) const { return factories_.count(paneID) > 0; }
    // The pane made by its factory; nothing without one, or when the factory
    // makes a controller of another identifier.
    std::shared_ptr<MigrationPaneController> make(MigrationPaneID paneID, const MigrationPaneCreation& creation) const;

private:
    std::map<MigrationPaneID, Factory> factories_;
};
