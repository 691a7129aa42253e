/*
 * Describes when the ordinary migration item applies and decides whether its pane is shown. The
 * selected mode is checked first; only then is a pane built on the main queue, and the remaining
 * rules run after that, the first match giving the reply.
 */
#include "migration/pane/MigrationFlowItem.h"

#include "app/panes/HXLogManager.h"

HXFlowItemDescriptor MigrationFlowItem::descriptor(HubDependencies hubDependencies,
                                                   MigrationViewController::AdminQuery adminAccountExists) {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::Migration;
    d.supportedPrimaryTypes = {HXPrimaryType::Pelwick, HXPrimaryType::MigrationDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::UserlandMigration,
                                 HXSecondaryType::ResumeDrummet, HXSecondaryType::ResumeAfterUpdate,
                                 HXSecondaryType::ResumeAfterMandatoryUpdate};
    d.make = [hubDependencies, adminAccountExists](
                 const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        auto collaborators = collaboratorsOf(state);
        // Without a setup state or its migration state no item is made, and the caller gets null.
        if (!collaborators) return nullptr;
        return std::make_shared<MigrationFlowItem>(std::move(*collaborators), hubDependencies, adminAccountExists);
    };
    return d;
}

void MigrationFlowItem::needsToRun(NeedsToRunReply reply) {
    // Answered on the calling thread before any pane is built; the later replies come from the
    // main queue.
    if (!shouldRunForSelectedMode()) {
        reply(false);
        return;
    }
    prepareViewController([this, reply] {
        // Must precede the management check: with primary type MigrationDrummet and the Restore
        // skip key set, the reply is true and no declined mode is noted.
        if (isShiftwellFlow()) {
            HXLog("Will show Migration as we are in a Shiftwell flow");
            reply(true);
            return;
        }
        if (isSkippedByManagement()) {
            reply(false);
            return;
        }
        if (isManagedMigrationFromKivo()) {
            HXLog("Skipping migration as MDM specifies to perform a Cloud Config Migration and user has opted to "
                  "migrate from a Kivo");
            reply(false);
            return;
        }
        HXLog("Will show Migration as it needs to run");
        reply(true);
    });
}
