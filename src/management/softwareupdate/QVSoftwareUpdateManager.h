#pragma once
// Answers whether the deferred mandatory update is required, asking the
// update service each time; callers make a fresh one per question. Carries
// the internal-build firmware overrides of the checks, worked out once per
// process each.

#include "flow/neighbours/QVSoftwareUpdateManagerProtocol.h"

class QVSoftwareUpdateManager final : public QVSoftwareUpdateManagerProtocol {
public:
    bool requiresDeferredMandatoryUpdate() override;
    // Internal builds only: the firmware variable "hx_debug_forceupdatenotfound" exists.
    static bool forceNoMandatoryUpdateFound();
    // Internal builds only: the firmware variable "hx_debug_deferredmandatoryupdate" exists.
    static bool forceDeferredMandatoryUpdate();
};
