#pragma once
// The flow item of kind MigrationEntry: shows the migration entry pane early
// in first-boot setup, commits the person's choice into the migration state
// as its mode, reports it, and, for a migration from another computer or a
// Windows PC, has the installer's administrator account made first (a
// failure shows an alert and keeps the pane, with the choice).
//
// flowItemCompleted() runs on the flow controller's threads: the pane is
// read and alerts are shown on the main thread; the account is made off it,
// and the reply comes exactly once on every path.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "app/panes/PelwickErrorAlertDictionary.h"
#include "migration/entry/MigrationEntryViewController.h"
#include "platform/foundation/Error.h"

#include <memory>
#include <optional>

class AutoAdvanceManagerProtocol;
class HXAnalyticsManagerProtocol;
class MigrationStateManagerProtocol;

class MigrationEntryFlowItem : public HXFlowItem, public std::enable_shared_from_this<MigrationEntryFlowItem> {
public:
    static HXFlowItemDescriptor descriptor();

    MigrationEntryFlowItem(std::shared_ptr<MigrationStateManagerProtocol> migrationStateManager,
                           std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager,
                           std::shared_ptr<AutoAdvanceManagerProtocol> autoAdvanceManager);

    // The mode a choice gives, and its log line.
    static std::uint64_t modeForChoice(MigrationEntryViewController::Choice choice);
    // The alert for a failed account creation; none when the person cancelled (9).
    static std::optional<PelwickErrorAlertDictionary> alertForError(const platform::Error& error);

    std::shared_ptr<PelwickViewController> viewController() override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::shared_ptr<MigrationEntryViewController> pane();
    void commitChoice(MigrationEntryViewController::Choice choice, CompletionReply reply);
    void makeInstallerAccountIfNeeded(CompletionReply reply);

    std::shared_ptr<MigrationStateManagerProtocol> migrationStateManager_;
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager_;
    std::shared_ptr<AutoAdvanceManagerProtocol> autoAdvanceManager_;
    std::shared_ptr<MigrationEntryViewController> viewController_;
};
