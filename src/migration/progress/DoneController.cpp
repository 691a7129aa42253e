/*
 * Words the outcome of the migration and closes it with the hub. make announces the pane's
 * identifier and then runs the closing tasks; the texts and symbol are worked out from the hub's
 * state at each call, so no outcome is stored here. Without a hub they are those of a success, and
 * no task runs.
 */
#include "migration/progress/DoneController.h"

#include "app/panes/HXLogManager.h"
#include "migration/progress/ProgressStrings.h"
#include "platform/ui/View.h"

namespace {
constexpr std::uint64_t kFinalModeToKivo = 2;
}

std::shared_ptr<DoneController> DoneController::make(const MigrationPaneCreation& creation) {
    auto controller = std::make_shared<DoneController>(Token{}, creation.parent);
    if (controller->parent_) controller->parent_->updateWindowIdentifierWithPaneID(MigrationPaneDone);
    controller->performPostMigrationTasks();
    return controller;
}

DoneController::DoneController(Token, std::shared_ptr<MigrationPaneParent> parent) : parent_(std::move(parent)) {}

std::shared_ptr<platform::ui::View> DoneController::view() {
    if (!view_) view_ = std::make_shared<platform::ui::View>();
    return view_;
}

bool DoneController::endedBadly() const { return parent_ && (parent_->wasCanceled() || parent_->daemonCrashed()); }

std::string DoneController::titleText() const {
    return ProgressStrings::localized(endedBadly() ? "DONE_BUT_WAS_CANCELED_TITLE" : "DONE_TITLE");
}

std::string DoneController::bodyText() const {
    const char* key = "DONE_TARGET_DESCRIPTION";
    // The crash is tested first: after both a crash and a cancellation the body speaks of the
    // crash, though the title is the same for either.
    if (parent_ && parent_->daemonCrashed())
        key = "DONE_BUT_CRASHED_DESCRIPTION";
    else if (parent_ && parent_->wasCanceled())
        key = "DONE_BUT_WAS_CANCELED_DESCRIPTION";
    else if (parent_ && parent_->finalModeSelected() == kFinalModeToKivo)
        key = "DONE_SOURCE_DESCRIPTION";
    return ProgressStrings::localized(key);
}

std::string DoneController::titleSymbol() const { return endedBadly() ? "xmark.circle" : "checkmark.circle"; }

void DoneController::performPostMigrationTasks() {
    HXLOG_AT("-[DoneController performPostMigrationTasks]", "Done Pane: Peforming post migration tasks.");
    if (!parent_) return;
    // Only a cancellation withholds the acknowledgement; a crash alone does not.
    // migrationPerformed is called in every case, after the others.
    if (!parent_->wasCanceled()) parent_->acknowledgeCompletion();
    if (parent_->finalModeSelected() == kFinalModeToKivo) parent_->lockSystem();
    parent_->migrationPerformed();
}
