/*
 * Ties the device-validation pane to the single status that asks for proof from another device;
 * the recovery-key statuses are left to other items.
 */
#include "cloudaccount/vexa/VexaSeperateDeviceValidationFlowItem.h"

#include "cloudaccount/vexa/HXVexaEnrollmentStatus.h"
#include "cloudaccount/vexa/VexaSeparateDeviceValidationViewController.h"

std::shared_ptr<PelwickViewController> VexaSeperateDeviceValidationFlowItem::viewController() { return pane(viewController_); }

bool VexaSeperateDeviceValidationFlowItem::runsForStatus(std::int64_t status) const { return status == HXVexaRequiresMultipleDeviceAuth; }
