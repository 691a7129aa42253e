/*
 * Binds the security-code pane to one status, HXVexaRequiresTolkAuth, and gets that pane through
 * the base's pane() from viewController_.
 */
#include "cloudaccount/vexa/VexaEnrollmentTolkFlowItem.h"

#include "cloudaccount/vexa/HXVexaEnrollmentStatus.h"
#include "cloudaccount/vexa/VexaEnrollmentTolkEntryViewController.h"

std::shared_ptr<PelwickViewController> VexaEnrollmentTolkFlowItem::viewController() { return pane(viewController_); }

bool VexaEnrollmentTolkFlowItem::runsForStatus(std::int64_t status) const { return status == HXVexaRequiresTolkAuth; }
