#pragma once
// The flow item of kind Migration: shows the migration pane for an ordinary
// or resumed migration, unless the person declined migration, management
// skips it, or the migration runs later as the managed migration (kind
// MigrationWithCloudConfiguration).

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "migration/pane/MigrationBaseFlowItem.h"

class MigrationFlowItem final : public HXFlowItem, public MigrationBaseFlowItem {
public:
    static HXFlowItemDescriptor descriptor(HubDependencies hubDependencies,
                                           MigrationViewController::AdminQuery adminAccountExists);

    using MigrationBaseFlowItem::MigrationBaseFlowItem;

    std::shared_ptr<PelwickViewController> viewController() override { return migrationViewController(); }
    bool allowsNavigatingBack() const override { return true; }
    void needsToRun(NeedsToRunReply reply) override;
};
