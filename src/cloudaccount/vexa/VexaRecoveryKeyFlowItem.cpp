/*
 * Ties the recovery-key pane to two enrollment statuses, so the step applies whether the key is
 * merely offered or demanded.
 */
#include "cloudaccount/vexa/VexaRecoveryKeyFlowItem.h"

#include "cloudaccount/vexa/HXVexaEnrollmentStatus.h"
#include "cloudaccount/vexa/VexaRecoveryKeyViewController.h"

std::shared_ptr<PelwickViewController> VexaRecoveryKeyFlowItem::viewController() { return pane(viewController_); }

bool VexaRecoveryKeyFlowItem::runsForStatus(std::int64_t status) const { return status == HXVexaPromptUseRecoveryKey || status == HXVexaRequireUseRecoveryKey; }
