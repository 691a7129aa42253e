/*
 * Binds the login-password pane to one status, HXVexaRequiresLocalSecret, and gets that pane
 * through the base's pane() from viewController_.
 */
#include "cloudaccount/vexa/VexaLocalSecretFlowItem.h"

#include "cloudaccount/vexa/HXVexaEnrollmentStatus.h"
#include "cloudaccount/vexa/VexaLocalSecretViewController.h"

std::shared_ptr<PelwickViewController> VexaLocalSecretFlowItem::viewController() { return pane(viewController_); }

bool VexaLocalSecretFlowItem::runsForStatus(std::int64_t status) const { return status == HXVexaRequiresLocalSecret; }
