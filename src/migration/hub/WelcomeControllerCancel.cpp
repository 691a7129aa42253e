// How a migration ends other than by its course: a pane's cancel (with, on
// internal builds, the offer to capture a diagnostic report first) and the
// panes' reports that the migration framework crashed.

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "migration/hub/WelcomeController.h"
#include "migration/pane/CapturingTracepack.h"
#include "platform/build/BuildInfo.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Window.h"

namespace {

constexpr const char* kCancelFunction = "-[WelcomeController cancelMigrationFromWindow:]";
constexpr const char* kCrashFunction = "-[WelcomeController reportMigrationCrashed:]";
// The internal-diagnostics variant's subsystem.
constexpr const char* kDiagnosticsSubsystem = "corvane.kivo.install.migration";
// The capture offer's message is its own key.
constexpr const char* kCaptureOfferMessage =
    "Please allow a Tracepack to be captured in the current state and then file a problem report.";

}  // namespace

void WelcomeController::cancelMigrationFromWindow(platform::ui::Window* window) {
    const bool internal = deps_.services.hasInternalDiagnostics
                              ? deps_.services.hasInternalDiagnostics()
                              : platform::BuildInfo::hasInternalContent(kDiagnosticsSubsystem);
    HXLOGF_AT(kCancelFunction, "{}: Canceling migration now (System is {})", transformer_.nameForPaneID(paneID_),
              internal ? "Internal" : "External");
    if (!internal || !window) {
        cancelCurrentMigrationAndProceed();
        return;
    }
    auto alert = std::make_shared<platform::ui::Alert>();
    alert->setAlertStyle(platform::ui::AlertStyle::Informational);
    alert->setMessageText(PelwickStrings::localized("CAPTURING_TRACEPACK_ASK_TITLE"));
    alert->setInformativeText(PelwickStrings::localized(kCaptureOfferMessage));
    alert->addButton(PelwickStrings::localized("CAPTURING_TRACEPACK_BUTTON_CAPTURE"));
    alert->addButton(PelwickStrings::localized("QUIT_BUTTON"));
    alert->window().canBecomeVisibleWithoutLogin.set(true);
    shownAlert_ = alert;
    alert->beginSheetModal(*window, [weak = weak_from_this(), window](long response) {
        auto hub = weak.lock();
        if (!hub || hub->tornDown_) return;
        if (response != platform::ui::ModalResponse::AlertFirstButton) {
            HXLOG_AT(kCancelFunction, "User chose to skip capturing a tracepack");
            hub->cancelCurrentMigrationAndProceed();
            return;
        }
        HXLOG_AT(kCancelFunction, "User chose to capture a tracepack");
        hub->captureTracepackController_ = std::make_shared<CapturingTracepack>();
        hub->captureTracepackController_->showSheetForBaseWindow(window);
        const std::string side = hub->finalOptionSelected_ == WelcomeChoice::ToAnotherKivo ? "Source" : "Target";
        std::weak_ptr<MigrationHubHost> host = hub->host_;
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([host, side] {
            // The host's operations run on the main thread.
            platform::DispatchQueue::main()->async([host, side] {
                if (auto strong = host.lock()) strong->captureTracepack(side);
            });
        });
    });
}

void WelcomeController::updateCapturingTracepackProgressPercent(double percent) {
    if (captureTracepackController_) captureTracepackController_->updateProgressPercent(percent);
}

void WelcomeController::completedCapturingTracepack() {
    HXLOG_AT("-[WelcomeController completedCapturingTracepack]", "Completed attempt to capture tracepack");
    cancelCurrentMigrationAndProceed();
}

void WelcomeController::cancelCurrentMigrationAndProceed() {
    if (captureTracepackController_) captureTracepackController_->dismissSheet();
    HXLOG_AT("-[WelcomeController cancelCurrentMigrationAndProceed]",
             "Requesting the daemon to cancel the migration request");
    if (deps_.services.progress) deps_.services.progress->cancelCurrentRequest([](bool) {});
    wasCanceled_ = true;
    onMain([](WelcomeController& hub) {
        if (hub.currentPaneID_ == MigrationPaneCustomize)
            hub.autoPressedLeftButton();
        else
            hub.autoPressedRightButton();
    });
}

void WelcomeController::reportMigrationCrashed(MigrationPaneID paneID) {
    const std::string reporter = transformer_.nameForPaneID(paneID);
    if (isUpdating_) {
        // The update restarts the computer, and the framework's connection ends with it.
        HXLOGF_AT(kCrashFunction, "{}: Lost connection to the daemon as we are auto-restarting for an inline SU.",
                  reporter);
        return;
    }
    const bool ignore = currentPaneID_ == MigrationPaneError || currentPaneID_ == MigrationPaneDone;
    HXLOGF_AT(kCrashFunction, "{} is reporting Migration daemon crashed ({})", reporter, ignore ? "Ignoring" : "Acting");
    if (ignore) return;
    // Several panes may report; the flag's exchange lets exactly one act. No
    // waiting on the reporters' queue: a later report would wait there behind
    // the access point's stop.
    if (daemonCrashed_.exchange(true)) {
        HXLOGF_AT(kCrashFunction, "{} is not the first pane reporting Migration daemon crashed", reporter);
        return;
    }
    if (auto stop = deps_.services.stopHostAccessPoint) {
        // The Wi-Fi service may take its time: never on the window's thread.
        migrationCrashReporterQueue_->async([stop] { stop(); });
    }
    HXLOGF_AT(kCrashFunction, "{} is first pane reporting Migration daemon crashed", reporter);
    onMain([](WelcomeController& hub) { hub.autoPressedRightButton(); });
}

std::optional<std::int64_t> WelcomeController::swAuthenticatedAdminUID() const {
    if (!swCredentials_) return std::nullopt;
    const platform::Value* uid = swCredentials_->value(kSwAuthenticatedAdminUIDKey);
    return uid ? uid->integerValue() : std::nullopt;
}
